/* The engine's floor: the least a GTK + WebKitGTK program does to show a page from a
 * custom scheme. The desktop benchmark runs it beside revlane and reads our figures as
 * ratios to these.
 *
 *   webkit-floor [--windows N] [--show] [--round-trip] [--cycles N]
 * prints "FLOOR-LOADED" once every view has loaded its page, "FLOOR-PAINTED" when a shown
 * page has painted (console lines), and with --round-trip the
 * page's mean round-trip times of batches of 1,000 message-handler calls. With --cycles N
 * the first window is shown and hidden N times after the load, each show waiting for the
 * page's second animation frame, as a tray app's window is; "FLOOR-CYCLED N" follows. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

static int windows = 1, loaded = 0, cycles = 0, cycled = 0;
static GtkWidget *first_window;
static gboolean show = FALSE, round_trip = FALSE;

static const char *kReply =
    "{\"ok\":true,\"value\":{\"theme\":\"system\",\"globalShortcut\":\"cmd+G\",\"autoUpdate\":true,"
    "\"displayRateLimit\":false,\"monitorPullRequests\":true,\"monitorInterval\":20}}";

// Reports its first paint (the second animation frame) on the console, which goes to
// standard output; a hidden page never paints.
static const char *kPage =
    "<!doctype html><title>floor</title><p>floor</p>"
    "<script>requestAnimationFrame(() => requestAnimationFrame(() => console.log('FLOOR-PAINTED')));"
    "document.addEventListener('visibilitychange', () => { if (document.visibilityState === 'visible')"
    " requestAnimationFrame(() => requestAnimationFrame(() => window.webkit.messageHandlers.drawn.postMessage('')));"
    "});</script>";
static const char *kRoundTripPage =
    "<!doctype html><title>floor</title><script>(async () => {"
    "const h = window.webkit.messageHandlers.floor; const means = [];"
    "for (let b = 0; b < 5; b++) { const s = performance.now();"
    "for (let i = 0; i < 1000; i++) await h.postMessage('{\"kind\":\"invoke\",\"name\":\"get_settings\",\"args\":{}}');"
    "means.push((performance.now() - s) / 1000); }"
    "console.log('FLOOR-BENCH ' + JSON.stringify(means)); })();</script>";

static void on_scheme(WebKitURISchemeRequest *request, gpointer data) {
    (void)data;
    const char *page = round_trip ? kRoundTripPage : kPage;
    GInputStream *stream = g_memory_input_stream_new_from_data(page, (gssize)strlen(page), NULL);
    webkit_uri_scheme_request_finish(request, stream, (gint64)strlen(page), "text/html");
    g_object_unref(stream);
}

static gboolean on_message(WebKitUserContentManager *ucm, JSCValue *value, WebKitScriptMessageReply *reply,
                           gpointer data) {
    (void)ucm;
    (void)data;
    JSCValue *answer = jsc_value_new_string(jsc_value_get_context(value), kReply);
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    return TRUE;
}

static gboolean show_again(gpointer data) {
    (void)data;
    gtk_widget_show(first_window);
    return G_SOURCE_REMOVE;
}

// One show has drawn: hide the window, and show it again a moment later until done.
static void on_drawn(WebKitUserContentManager *ucm, WebKitJavascriptResult *value, gpointer data) {
    (void)ucm;
    (void)value;
    (void)data;
    gtk_widget_hide(first_window);
    if (++cycled < cycles) {
        g_timeout_add(100, show_again, NULL);
        return;
    }
    printf("FLOOR-CYCLED %d\n", cycled);
    fflush(stdout);
}

static void on_load(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
    (void)view;
    (void)data;
    if (event == WEBKIT_LOAD_FINISHED && ++loaded == windows) {
        printf("FLOOR-LOADED\n");
        fflush(stdout);
        if (cycles > 0) g_timeout_add(500, show_again, NULL);
    }
}

int main(int argc, char **argv) {
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--windows") && i + 1 < argc) windows = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--show")) show = TRUE;
        else if (!strcmp(argv[i], "--round-trip")) round_trip = TRUE;
        else if (!strcmp(argv[i], "--cycles") && i + 1 < argc) cycles = atoi(argv[++i]);
    }
    gtk_init(&argc, &argv);
    WebKitWebContext *context = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(context, "floor", on_scheme, NULL, NULL);
    WebKitSettings *settings = webkit_settings_new();
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    WebKitWebView *first = NULL;
    for (int i = 0; i < windows; i++) {
        WebKitUserContentManager *ucm = webkit_user_content_manager_new();
        webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "floor", NULL);
        g_signal_connect(ucm, "script-message-with-reply-received::floor", G_CALLBACK(on_message), NULL);
        if (!first && cycles > 0) {
            webkit_user_content_manager_register_script_message_handler(ucm, "drawn");
            g_signal_connect(ucm, "script-message-received::drawn", G_CALLBACK(on_drawn), NULL);
        }
        WebKitWebView *view =
            first ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", first, "user-content-manager",
                                                 ucm, "settings", settings, NULL))
                  : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                                 ucm, "settings", settings, NULL));
        GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        if (!first) first_window = window;
        if (!first) first = view;
        gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        gtk_widget_show(GTK_WIDGET(view));
        if (show) gtk_widget_show(window);
        g_signal_connect(view, "load-changed", G_CALLBACK(on_load), NULL);
        webkit_web_view_load_uri(view, "floor://page/");
    }
    gtk_main();
    return 0;
}
