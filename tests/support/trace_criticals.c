/* Preloaded into the program under the desktop tests (and so into its web processes):
 * each GLib critical or error is preceded on standard error by the stack that raised it,
 * on one line, so that a critical seen once in a long run says where it came from. The
 * tests still fail on it; this only adds the stack. */
#define _GNU_SOURCE
#include <execinfo.h>
#include <glib.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static GLogFunc default_handler;

static void trace_then_log(const gchar *domain, GLogLevelFlags level, const gchar *message, gpointer data) {
    if (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR)) {
        void *frames[48];
        const int count = backtrace(frames, 48);
        char **names = backtrace_symbols(frames, count);
        GString *line = g_string_new(NULL);
        g_string_printf(line, "(%s:%d) stack of the next message:", program_invocation_short_name, getpid());
        /* The first frame is this handler, the next ones GLib's logging. */
        for (int i = 1; names && i < count; i++) g_string_append_printf(line, " <- %s", names[i]);
        g_string_append_c(line, '\n');
        if (write(STDERR_FILENO, line->str, line->len) < 0) {}
        g_string_free(line, TRUE);
        free(names);
    }
    default_handler(domain, level, message, data);
}

__attribute__((constructor)) static void trace_criticals(void) {
    default_handler = g_log_set_default_handler(trace_then_log, NULL);
}
