/* Holds the keyboard for 30 ms, as a global shortcut's key grab does when it fires:
 * the focused window gets a focus-out it should not act on.
 *
 * With the argument "hold-super-g" it is another program that holds Super+G as its
 * own global shortcut instead: it grabs the combination, prints "holding" and keeps
 * it until it is ended. */
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static int hold_super_g(Display *display) {
    XGrabKey(display, XKeysymToKeycode(display, XK_g), Mod4Mask, DefaultRootWindow(display), False, GrabModeAsync,
             GrabModeAsync);
    XSync(display, False);
    printf("holding\n");
    fflush(stdout);
    for (;;) pause();
    return 0;
}

int main(int argc, char **argv) {
    Display *display = XOpenDisplay(NULL);
    if (!display) return 2;
    if (argc > 1 && strcmp(argv[1], "hold-super-g") == 0) return hold_super_g(display);
    int grabbed = XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    XSync(display, False);
    usleep(30000);
    XUngrabKeyboard(display, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
    return grabbed == GrabSuccess ? 0 : 1;
}
