/* `revlane`, as the desktop and the browser start it. While Revlane runs, a launch
 * only asks the running instance to show its palette (and hands it any revlane:// URL),
 * so this program links nothing but GIO: loading GTK and WebKit would cost more than
 * the whole hand-over. Without a running instance on the session bus it becomes the
 * full program, `revlane-app` where the install rules put it from here (beside it, or
 * out of PATH in a package), which also keeps one instance per user when there is no
 * session bus.
 *
 * `--settings` and `--quit` reach Settings and Quit where the desktop shows no tray
 * icon (the desktop entry's actions run them). The token of the launch that started
 * this program (XDG_ACTIVATION_TOKEN on Wayland, DESKTOP_STARTUP_ID on X11) goes to
 * the running instance with the launch, so that the compositor lets the palette take
 * the focus. */
#include <gio/gio.h>

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "revlane/build_config.hpp"

#define APPLICATION_ID "dev.revlane.app"

/* The launch's activation tokens, taken out of the environment at start. */
static gchar *activation_token;
static gchar *startup_id;

/* A token is text the compositor made; one that is not UTF-8 cannot go on the bus. */
static gchar *take_from_environment(const char *name) {
    const char *value = g_getenv(name);
    gchar *kept = value && *value && g_utf8_validate(value, -1, NULL) ? g_strdup(value) : NULL;
    g_unsetenv(name);
    return kept;
}

/* The launcher's side of the hand-over: GApplication sends this platform data with
 * the command line, under the names GTK's own launchers use. */
typedef struct {
    GApplication parent;
} RevlaneLauncher;
typedef GApplicationClass RevlaneLauncherClass;
G_DEFINE_TYPE(RevlaneLauncher, revlane_launcher, G_TYPE_APPLICATION)

static void revlane_launcher_add_platform_data(GApplication *application, GVariantBuilder *builder) {
    G_APPLICATION_CLASS(revlane_launcher_parent_class)->add_platform_data(application, builder);
    if (activation_token)
        g_variant_builder_add(builder, "{sv}", "activation-token", g_variant_new_string(activation_token));
    if (startup_id) g_variant_builder_add(builder, "{sv}", "desktop-startup-id", g_variant_new_string(startup_id));
}

static void revlane_launcher_init(RevlaneLauncher *launcher) { (void)launcher; }

static void revlane_launcher_class_init(RevlaneLauncherClass *klass) {
    klass->add_platform_data = revlane_launcher_add_platform_data;
}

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
    g_autoptr(GApplication) launcher = G_APPLICATION(g_object_new(
        revlane_launcher_get_type(), "application-id", APPLICATION_ID, "flags",
        G_APPLICATION_HANDLES_COMMAND_LINE | G_APPLICATION_IS_LAUNCHER, NULL));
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
    /* The full program is this same launch: GTK ends its startup notification when
     * the first window maps, and takes the id out of the environment itself. */
    if (startup_id) g_setenv("DESKTOP_STARTUP_ID", startup_id, TRUE);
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
               "       revlane --settings | --quit\n"
               "Starts Revlane, or shows the palette of the running Revlane and hands it the URL.\n"
               "  --settings  open Settings, starting Revlane if it is not running\n"
               "  --quit      quit the running Revlane (nothing happens if none runs)\n"
               "  --version   print the version\n"
               "  --help      print this help\n"
               "See revlane(1).\n");
        return TRUE;
    }
    return FALSE;
}

static gboolean asks_to_quit(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        if (strcmp(argv[i], "--quit") == 0) return TRUE;
    return FALSE;
}

int main(int argc, char **argv) {
    if (answer_by_itself(argc, argv)) return 0;
    /* Read once and taken out of the environment, so that nothing this process starts
     * inherits a token that was meant for one window. */
    activation_token = take_from_environment("XDG_ACTIVATION_TOKEN");
    startup_id = take_from_environment("DESKTOP_STARTUP_ID");
    g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, NULL);
    if (bus && asks_to_quit(argc, argv)) {
        /* Quitting a Revlane that is not running leaves nothing to do; one that ended
         * during the hand-over has done what was asked. */
        if (!primary_is_running(bus)) return 0;
        int status = 1;
        if (hand_over(argc, argv, &status) && status == 0) return 0;
        return primary_is_running(bus) ? status : 0;
    }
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
