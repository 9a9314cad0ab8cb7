/* Prints every startup-notification message sent on the display, one per line, as
 * its clients broadcast them to the root window ("remove: ID=\"...\"" when a launch's
 * window has mapped). Prints "ready" once it listens; runs until it is ended.
 *
 * With the argument "time" it prints the X server's time instead, which a launcher puts
 * in a startup id ("..._TIME<time>") as the time of the user's request. */
#include <X11/Xlib.h>
#include <stdio.h>
#include <string.h>

/* The time of a property change on a window of our own, as the server stamps it. */
static int print_server_time(Display *display) {
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    Atom atom = XInternAtom(display, "REVLANE_TEST_TIME", False);
    XChangeProperty(display, window, atom, atom, 8, PropModeReplace, (const unsigned char *)"", 0);
    XEvent event;
    XWindowEvent(display, window, PropertyChangeMask, &event);
    printf("%lu\n", (unsigned long)event.xproperty.time);
    return 0;
}

int main(int argc, char **argv) {
    Display *display = XOpenDisplay(NULL);
    if (!display) return 2;
    if (argc > 1 && strcmp(argv[1], "time") == 0) {
        int status = print_server_time(display);
        XCloseDisplay(display);
        return status;
    }
    Window root = DefaultRootWindow(display);
    Atom begin = XInternAtom(display, "_NET_STARTUP_INFO_BEGIN", False);
    Atom more = XInternAtom(display, "_NET_STARTUP_INFO", False);
    /* The messages go to the root window with the property-change mask. */
    XSelectInput(display, root, PropertyChangeMask);
    XSync(display, False);
    printf("ready\n");
    fflush(stdout);
    char message[4096];
    size_t length = 0;
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != ClientMessage || event.xclient.format != 8) continue;
        if (event.xclient.message_type == begin)
            length = 0;
        else if (event.xclient.message_type != more)
            continue;
        /* 20 bytes a piece; the message ends at its first NUL. */
        for (int i = 0; i < 20; ++i) {
            char c = event.xclient.data.b[i];
            if (c == '\0') {
                message[length] = '\0';
                printf("%s\n", message);
                fflush(stdout);
                length = 0;
                break;
            }
            if (length < sizeof message - 1) message[length++] = c;
        }
    }
}
