/* `revlane`, as the desktop and the browser start it. While Revlane runs, a launch
 * only asks the running instance to show its palette (and hands it any revlane:// URL),
 * so this program links nothing but GIO: loading GTK and WebKit would cost more than
 * the whole hand-over. Without a running instance on the session bus it becomes the
 * full program, `revlane-app` where the install rules put it from here (beside it, or
 * out of PATH in a package), which also keeps one instance per user when there is no
 * session bus. */
#include <gio/gio.h>

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "revlane/build_config.hpp"

#define APPLICATION_ID "dev.revlane.app"

static gboolean primary_is_running(GDBusConnection *bus) {
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", APPLICATION_ID), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, NULL, NULL);
    gboolean running = FALSE;
    if (reply) g_variant_get(reply, "(b)", &running);
    return running;
}

/* The same command line the full program's second launch sends: the running
 * instance's handler sees the arguments and shows the palette. */
static gboolean hand_over(int argc, char **argv, int *status) {
    g_autoptr(GApplication) launcher =
        g_application_new(APPLICATION_ID, G_APPLICATION_HANDLES_COMMAND_LINE | G_APPLICATION_IS_LAUNCHER);
    g_autoptr(GError) error = NULL;
    if (!g_application_register(launcher, NULL, &error)) return FALSE;
    *status = g_application_run(launcher, argc, argv);
    return TRUE;
}

static int run_full_program(char **argv) {
    char self[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        fprintf(stderr, "revlane: cannot find the running program: %s\n", strerror(errno));
        return 1;
    }
    self[length] = '\0';
    g_autofree gchar *directory = g_path_get_dirname(self);
    g_autofree gchar *program = g_canonicalize_filename(REVLANE_PROGRAM_FROM_LAUNCHER, directory);
    execv(program, argv);
    fprintf(stderr, "revlane: cannot run %s: %s\n", program, strerror(errno));
    return 1;
}

/* Answered here, never handed to the running instance or the full program. */
static gboolean answer_by_itself(int argc, char **argv) {
    if (argc != 2) return FALSE;
    if (strcmp(argv[1], "--version") == 0) {
        printf("Revlane %s\n", REVLANE_VERSION);
        return TRUE;
    }
    if (strcmp(argv[1], "--help") == 0) {
        printf("Usage: revlane [revlane://URL]\n"
               "Starts Revlane, or shows the palette of the running Revlane and hands it the URL.\n"
               "  --version  print the version\n"
               "  --help     print this help\n"
               "See revlane(1).\n");
        return TRUE;
    }
    return FALSE;
}

int main(int argc, char **argv) {
    if (answer_by_itself(argc, argv)) return 0;
    g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, NULL);
    if (bus && primary_is_running(bus)) {
        int status = 1;
        /* An instance that ended between the question and the hand-over leaves no one
         * to show the palette: start one. */
        if (hand_over(argc, argv, &status) && status == 0) return 0;
        if (primary_is_running(bus)) return status;
    }
    /* Our connection closes with the exec; the full program makes its own. */
    return run_full_program(argv);
}
