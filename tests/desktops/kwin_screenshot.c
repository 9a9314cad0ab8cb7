/* Takes a screenshot of a KWin session's whole workspace (org.kde.KWin.ScreenShot2) and
 * writes its pixels to a file as KWin hands them over (rows of `stride` bytes, 32 bits a
 * pixel). KWin answers only programs that a desktop file names with
 * X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2; the suite writes one.
 *
 * Usage: revlane-test-kwin-screenshot FILE
 * Prints "WIDTH HEIGHT STRIDE FORMAT" (FORMAT is a QImage::Format) once FILE is written. */
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <stdio.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    g_autoptr(GError) error = NULL;
    g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, &error);
    if (!bus) {
        fprintf(stderr, "no session bus: %s\n", error->message);
        return 1;
    }
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
        perror("pipe");
        return 1;
    }
    g_autoptr(GUnixFDList) fds = g_unix_fd_list_new();
    int index = g_unix_fd_list_append(fds, pipe_fds[1], &error);
    close(pipe_fds[1]);
    if (index < 0) {
        fprintf(stderr, "%s\n", error->message);
        return 1;
    }
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&options, "{sv}", "include-cursor", g_variant_new_boolean(FALSE));
    g_variant_builder_add(&options, "{sv}", "native-resolution", g_variant_new_boolean(TRUE));
    /* KWin writes the pixels once it has answered, then closes its end: the call's
     * answer comes first, and the pipe is read to its end after it. */
    g_autoptr(GVariant) reply = g_dbus_connection_call_with_unix_fd_list_sync(
        bus, "org.kde.KWin.ScreenShot2", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureWorkspace",
        g_variant_new("(a{sv}h)", &options, index), G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NONE, 60000, fds, NULL,
        NULL, &error);
    g_clear_object(&fds);
    if (!reply) {
        fprintf(stderr, "%s\n", error->message);
        close(pipe_fds[0]);
        return 1;
    }
    FILE* out = fopen(argv[1], "wb");
    if (!out) {
        perror(argv[1]);
        return 1;
    }
    char buffer[1 << 16];
    ssize_t got;
    while ((got = read(pipe_fds[0], buffer, sizeof buffer)) > 0) fwrite(buffer, 1, (size_t)got, out);
    close(pipe_fds[0]);
    if (fclose(out) != 0 || got < 0) {
        perror(argv[1]);
        return 1;
    }
    g_autoptr(GVariant) meta = g_variant_get_child_value(reply, 0);
    guint32 width = 0, height = 0, stride = 0, format = 0;
    g_variant_lookup(meta, "width", "u", &width);
    g_variant_lookup(meta, "height", "u", &height);
    g_variant_lookup(meta, "stride", "u", &stride);
    g_variant_lookup(meta, "format", "u", &format);
    printf("%u %u %u %u\n", width, height, stride, format);
    return 0;
}
