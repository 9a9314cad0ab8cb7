/* Shortcut to visible, measured the same way for any program: a key press sent with
 * XTest, then the first window mapped on the root and the first drawing inside it
 * (XDamage on the root sees every drawing on the screen). After each sample Escape
 * is sent until the window is unmapped, so every press meets a hidden program: a
 * program that takes the keyboard focus only once the window manager gives it (a
 * palette, unlike a launcher that grabs the keyboard) would miss an Escape sent at
 * once, stay shown, and every later press would map nothing.
 *
 * A program that lives in the tray is mostly shown after a long while hidden, when a
 * web engine may have dropped what it last drew: --hidden-ms keeps it hidden that long
 * before each press (by default only until the screen has been still for 150 ms).
 *
 *   press-to-drawn [--presses N] [--hidden-ms MS]
 * prints one line per press ("map MS drawn MS" or "missed") and a summary line
 * "PRESS-TO-DRAWN n=N missed=M map_median=.. drawn_median=.. drawn_p99=..". */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int compare(const void *a, const void *b) {
    double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

static double percentile(double *values, int n, double p) {
    qsort(values, (size_t)n, sizeof *values, compare);
    int at = (int)(p / 100.0 * (n - 1) + 0.5);
    return values[at < n ? at : n - 1];
}

/* The next event, or 0 when none came before the deadline. */
static int next_event(Display *dpy, XEvent *event, double deadline) {
    while (!XPending(dpy)) {
        double left = deadline - now_ms();
        if (left <= 0) return 0;
        struct pollfd fd = {ConnectionNumber(dpy), POLLIN, 0};
        poll(&fd, 1, (int)left + 1);
    }
    XNextEvent(dpy, event);
    return 1;
}

static void tap(Display *dpy, KeyCode modifier, KeyCode key) {
    if (modifier) XTestFakeKeyEvent(dpy, modifier, True, CurrentTime);
    XTestFakeKeyEvent(dpy, key, True, CurrentTime);
    XTestFakeKeyEvent(dpy, key, False, CurrentTime);
    if (modifier) XTestFakeKeyEvent(dpy, modifier, False, CurrentTime);
    XFlush(dpy);
}

int main(int argc, char **argv) {
    int presses = 30;
    double hidden_ms = 0;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--presses") && i + 1 < argc) presses = atoi(argv[++i]);
        if (!strcmp(argv[i], "--hidden-ms") && i + 1 < argc) hidden_ms = atof(argv[++i]);
    }
    Display *dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "no display\n");
        return 1;
    }
    int damage_event, damage_error;
    if (!XDamageQueryExtension(dpy, &damage_event, &damage_error)) {
        fprintf(stderr, "no XDamage\n");
        return 1;
    }
    Window root = DefaultRootWindow(dpy);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XDamageCreate(dpy, root, XDamageReportRawRectangles);
    KeyCode super = XKeysymToKeycode(dpy, XK_Super_L), g = XKeysymToKeycode(dpy, XK_g);
    KeyCode escape = XKeysymToKeycode(dpy, XK_Escape);
    double *maps = calloc((size_t)presses, sizeof(double)), *drawn = calloc((size_t)presses, sizeof(double));
    int done = 0, missed = 0;
    XEvent event;
    for (int sample = 0; sample < presses; sample++) {
        /* Quiet first: whatever is still being drawn or unmapped settles. */
        double hidden_until = now_ms() + hidden_ms;
        while (next_event(dpy, &event, now_ms() + 150)) {}
        while (next_event(dpy, &event, hidden_until)) {}
        double start = now_ms(), mapped_at = -1, drawn_at = -1;
        Window shown = 0;
        XWindowAttributes where = {0};
        tap(dpy, super, g);
        double deadline = start + 5000;
        while (drawn_at < 0 && next_event(dpy, &event, deadline)) {
            if (event.type == MapNotify && !shown && event.xmap.event == root) {
                shown = event.xmap.window;
                mapped_at = now_ms();
                XGetWindowAttributes(dpy, shown, &where);
            } else if (event.type == damage_event + XDamageNotify && shown) {
                XDamageNotifyEvent *d = (XDamageNotifyEvent *)&event;
                int x = d->area.x, y = d->area.y;
                if (x + d->area.width > where.x && x < where.x + where.width && y + d->area.height > where.y &&
                    y < where.y + where.height)
                    drawn_at = now_ms();
            }
        }
        if (drawn_at < 0) {
            missed++;
            printf("missed\n");
        } else {
            maps[done] = mapped_at - start;
            drawn[done] = drawn_at - start;
            printf("map %.1f drawn %.1f\n", maps[done], drawn[done]);
            done++;
        }
        fflush(stdout);
        if (!shown) continue;
        int gone = 0;
        for (int attempt = 0; attempt < 20 && !gone; attempt++) {
            tap(dpy, 0, escape);
            deadline = now_ms() + 500;
            while (!gone && next_event(dpy, &event, deadline))
                gone = (event.type == UnmapNotify && event.xunmap.window == shown) ||
                       (event.type == DestroyNotify && event.xdestroywindow.window == shown);
        }
        if (!gone) fprintf(stderr, "the window stayed mapped through 20 Escapes\n");
    }
    if (done) {
        double map_median = percentile(maps, done, 50);
        double drawn_median = percentile(drawn, done, 50), drawn_p99 = percentile(drawn, done, 99);
        printf("PRESS-TO-DRAWN n=%d missed=%d map_median=%.1f drawn_median=%.1f drawn_p99=%.1f\n", done, missed,
               map_median, drawn_median, drawn_p99);
    } else {
        printf("PRESS-TO-DRAWN n=0 missed=%d\n", missed);
    }
    XCloseDisplay(dpy);
    return 0;
}
