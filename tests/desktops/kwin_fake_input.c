/* Presses keys in a KWin session through its fake-input protocol (org_kde_kwin_fake_input),
 * the way remote-input tools do. KWin offers the protocol only to a program that a desktop
 * file names with X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input; the suite writes one.
 *
 * Usage: revlane-test-kwin-keys CHORD...
 *   CHORD is evdev key codes joined by '+', pressed in order and released in reverse
 *   (125+34 is Meta+G). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <wayland-client.h>

#include "fake-input-client-protocol.h"

enum { MAX_CHORD = 8, KEY_PAUSE_US = 20000 };

static struct org_kde_kwin_fake_input* fake_input;

static void on_global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                      uint32_t version) {
    (void)data;
    /* Keys came with version 4. */
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        fake_input = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
}

static void on_global_remove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

/* Sends one key and waits until KWin has handled it, so that chords arrive in order. */
static void key(struct wl_display* display, int code, enum wl_keyboard_key_state state) {
    org_kde_kwin_fake_input_keyboard_key(fake_input, (uint32_t)code, state);
    wl_display_roundtrip(display);
    usleep(KEY_PAUSE_US);
}

static int press_chord(struct wl_display* display, const char* chord) {
    int codes[MAX_CHORD];
    int count = 0;
    const char* at = chord;
    while (*at) {
        char* end = NULL;
        long code = strtol(at, &end, 10);
        if (end == at || code <= 0 || count == MAX_CHORD || (*end != '+' && *end != '\0')) {
            fprintf(stderr, "not a chord of key codes: %s\n", chord);
            return 0;
        }
        codes[count++] = (int)code;
        at = *end == '+' ? end + 1 : end;
    }
    for (int i = 0; i < count; ++i) key(display, codes[i], WL_KEYBOARD_KEY_STATE_PRESSED);
    for (int i = count - 1; i >= 0; --i) key(display, codes[i], WL_KEYBOARD_KEY_STATE_RELEASED);
    return 1;
}

int main(int argc, char** argv) {
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "no Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    wl_display_roundtrip(display);
    if (!fake_input) {
        fprintf(stderr, "the compositor offers no org_kde_kwin_fake_input (version 4) to this program\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(fake_input, "Revlane tests", "presses keys for the desktop tests");
    wl_display_roundtrip(display);
    for (int i = 1; i < argc; ++i) {
        if (!press_chord(display, argv[i])) return 2;
    }
    wl_display_roundtrip(display);
    org_kde_kwin_fake_input_destroy(fake_input);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
