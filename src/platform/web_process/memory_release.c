/* Loaded into Revlane's web process. When the UI process reports that no window has
 * shown for a while, the process gives back what only showing and typing needed:
 * JavaScript garbage, the free pages of WebKit's own heap and of the C heap. */
#include <JavaScriptCore/JavaScript.h>
#include <dlfcn.h>
#include <malloc.h>
#include <string.h>
#include <webkit2/webkit-web-extension.h>

#include "memory_release_message.h"

static GArray *page_ids;

/* Entry points of the engine that are exported but not public API, looked up by name at
 * load so that an engine without them only loses this release, never loads us wrongly:
 * a complete collection now (JSGarbageCollect is only a hint) and the return of the free
 * pages of WebKit's own heap (bmalloc/libpas), which keeps everything the page frees
 * for reuse and which malloc_trim cannot reach. */
typedef void (*CollectNow)(JSContextRef);
typedef void (*ReleaseEngineHeap)(void);
static CollectNow collect_now;
static ReleaseEngineHeap release_engine_heap;

static void on_page_created(WebKitWebExtension *extension, WebKitWebPage *page, gpointer data) {
    (void)extension;
    (void)data;
    guint64 id = webkit_web_page_get_id(page);
    g_array_append_val(page_ids, id);
}

/* All pages of the process share one JavaScript heap: asking through one is enough. */
static void collect_javascript_garbage(WebKitWebExtension *extension, gboolean now) {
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
            if (now && collect_now)
                collect_now(context);
            else
                JSGarbageCollect(context);
            return;
        }
        i++;
    }
}

static gboolean on_message(WebKitWebExtension *extension, WebKitUserMessage *message, gpointer data) {
    (void)data;
    if (g_strcmp0(webkit_user_message_get_name(message), REVLANE_RELEASE_MEMORY_MESSAGE) != 0) return FALSE;
    GVariant *parameters = webkit_user_message_get_parameters(message);
    const gboolean engine_heap = parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_BOOLEAN) &&
                                 g_variant_get_boolean(parameters);
    collect_javascript_garbage(extension, engine_heap);
    if (engine_heap && release_engine_heap) release_engine_heap();
    malloc_trim(0);
    return TRUE;
}

G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension *extension) {
    page_ids = g_array_new(FALSE, FALSE, sizeof(guint64));
    /* dlsym gives an object pointer; copying its bytes is the portable way to a function. */
    void *symbol = dlsym(RTLD_DEFAULT, "JSSynchronousGarbageCollectForDebugging");
    memcpy(&collect_now, &symbol, sizeof symbol);
    symbol = dlsym(RTLD_DEFAULT, "_ZN3WTF27releaseFastMallocFreeMemoryEv");
    memcpy(&release_engine_heap, &symbol, sizeof symbol);
    if (!collect_now || !release_engine_heap)
        g_warning("This WebKit lacks %s: the web process keeps its free heap pages while hidden",
                  !collect_now ? "JSSynchronousGarbageCollectForDebugging" : "WTF::releaseFastMallocFreeMemory");
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), NULL);
    g_signal_connect(extension, "user-message-received", G_CALLBACK(on_message), NULL);
}
