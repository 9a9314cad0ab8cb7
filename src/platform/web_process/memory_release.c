/* Loaded into Revlane's web process. When the UI process reports that no window has
 * shown for a while, the JavaScript engine is asked for a collection and the C heap
 * returns its free pages to the system: painting and text shaping free memory there
 * that the allocator otherwise keeps for reuse. */
#include <JavaScriptCore/JavaScript.h>
#include <malloc.h>
#include <webkit2/webkit-web-extension.h>

#include "memory_release_message.h"

static GArray *page_ids;

static void on_page_created(WebKitWebExtension *extension, WebKitWebPage *page, gpointer data) {
    (void)extension;
    (void)data;
    guint64 id = webkit_web_page_get_id(page);
    g_array_append_val(page_ids, id);
}

/* All pages of the process share one JavaScript heap: asking through one is enough. */
static void collect_javascript_garbage(WebKitWebExtension *extension) {
    guint i = 0;
    while (i < page_ids->len) {
        WebKitWebPage *page = webkit_web_extension_get_page(extension, g_array_index(page_ids, guint64, i));
        if (!page) {
            g_array_remove_index_fast(page_ids, i);
            continue;
        }
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        JSGlobalContextRef context = webkit_frame_get_javascript_global_context(webkit_web_page_get_main_frame(page));
        G_GNUC_END_IGNORE_DEPRECATIONS
        if (context) {
            JSGarbageCollect(context);
            return;
        }
        i++;
    }
}

static gboolean on_message(WebKitWebExtension *extension, WebKitUserMessage *message, gpointer data) {
    (void)data;
    if (g_strcmp0(webkit_user_message_get_name(message), REVLANE_RELEASE_MEMORY_MESSAGE) != 0) return FALSE;
    collect_javascript_garbage(extension);
    malloc_trim(0);
    return TRUE;
}

G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension *extension) {
    page_ids = g_array_new(FALSE, FALSE, sizeof(guint64));
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), NULL);
    g_signal_connect(extension, "user-message-received", G_CALLBACK(on_message), NULL);
}
