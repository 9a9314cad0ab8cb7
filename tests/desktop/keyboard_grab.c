/* Holds the keyboard for 30 ms, as a global shortcut's key grab does when it fires:
 * the focused window gets a focus-out it should not act on. */
#include <X11/Xlib.h>
#include <unistd.h>

int main(void) {
    Display *display = XOpenDisplay(NULL);
    if (!display) return 2;
    int grabbed = XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    XSync(display, False);
    usleep(30000);
    XUngrabKeyboard(display, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
    return grabbed == GrabSuccess ? 0 : 1;
}
