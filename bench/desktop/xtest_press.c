/* A persistent key-press sender for the shortcut benchmark, so that no process start
 * lands inside a measured press. One command per line on standard input:
 *
 *   watch WINDOW      report the next MapNotify of WINDOW (a decimal X window id)
 *   press KEYSYM...   press the keys in order, then release them in reverse order;
 *                     answers "sent T" with T the CLOCK_MONOTONIC seconds taken just
 *                     before the first event left, then, when a window is watched,
 *                     "mapped T" once it is mapped (or "unmapped" after 30 s)
 *
 * CLOCK_MONOTONIC is the clock of Python's time.monotonic(). */
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* Waits up to `seconds` for a MapNotify of `window`; returns its arrival time or 0. */
static double wait_mapped(Display *display, Window window, double seconds) {
    double deadline = now() + seconds;
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && event.xmap.window == window) return now();
        }
        double left = deadline - now();
        if (left <= 0) return 0;
        struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, (int)(left * 1000) + 1);
    }
}

int main(void) {
    Display *display = XOpenDisplay(NULL);
    int event_base, error_base, major, minor;
    if (!display || !XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
        fprintf(stderr, "no X display with the XTEST extension\n");
        return 1;
    }
    Window watched = 0;
    char line[512];
    setvbuf(stdout, NULL, _IOLBF, 0);
    while (fgets(line, sizeof line, stdin)) {
        char *command = strtok(line, " \n");
        if (!command) continue;
        if (strcmp(command, "watch") == 0) {
            char *id = strtok(NULL, " \n");
            watched = id ? (Window)strtoul(id, NULL, 10) : 0;
            if (watched) XSelectInput(display, watched, StructureNotifyMask);
            XSync(display, False);
            printf("watching\n");
        } else if (strcmp(command, "press") == 0) {
            KeyCode codes[8];
            int count = 0;
            for (char *name = strtok(NULL, " \n"); name && count < 8; name = strtok(NULL, " \n"))
                codes[count++] = XKeysymToKeycode(display, XStringToKeysym(name));
            XSync(display, True); /* forget earlier map events */
            double sent = now();
            for (int i = 0; i < count; ++i) XTestFakeKeyEvent(display, codes[i], True, CurrentTime);
            for (int i = count - 1; i >= 0; --i) XTestFakeKeyEvent(display, codes[i], False, CurrentTime);
            XFlush(display);
            printf("sent %.6f\n", sent);
            if (watched) {
                double mapped = wait_mapped(display, watched, 30);
                if (mapped > 0)
                    printf("mapped %.6f\n", mapped);
                else
                    printf("unmapped\n");
            }
        }
    }
    XCloseDisplay(display);
    return 0;
}
