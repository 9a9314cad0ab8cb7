#include "platform/webkit_engine.hpp"

#include <glib.h>
#include <malloc.h>

#include <string>

#include "platform/web_process/memory_release_message.h"

namespace revlane {

namespace {

// The module that gives memory back inside the web process lies at this path from the
// program's own directory, in the build tree as when installed (see src/CMakeLists.txt).
std::string web_process_module_directory() {
    g_autofree gchar* self = g_file_read_link("/proc/self/exe", nullptr);
    if (!self) return {};
    g_autofree gchar* directory = g_path_get_dirname(self);
    g_autofree gchar* modules = g_canonicalize_filename(REVLANE_WEB_PROCESS_FROM_PROGRAM, directory);
    return g_file_test(modules, G_FILE_TEST_IS_DIR) ? std::string(modules) : std::string();
}

}  // namespace

EngineTuning EngineTuning::from_defaults_list(std::string_view off) {
    EngineTuning tuning;
    if (off == "all") return EngineTuning{false, false, false, false, false, false};
    std::size_t start = 0;
    while (start <= off.size()) {
        std::size_t end = off.find(',', start);
        if (end == std::string_view::npos) end = off.size();
        const std::string_view name = off.substr(start, end - start);
        if (name == "rendering") tuning.cpu_rendering = false;
        if (name == "cache") tuning.document_cache = false;
        if (name == "history") tuning.no_page_cache = false;
        if (name == "release") tuning.release_when_hidden = false;
        if (name == "monitor") tuning.quiet_when_idle = false;
        if (name == "heap") tuning.release_engine_heap = false;
        start = end + 1;
    }
    return tuning;
}

EngineTuning EngineTuning::from_environment() {
    const char* off = g_getenv("REVLANE_ENGINE_DEFAULTS");
    return from_defaults_list(off ? off : "");
}

std::vector<std::string> prepare_engine_environment(const EngineTuning& tuning) {
    std::vector<std::string> set;
    // The engine's own monitor reads the machine's free memory every 1 to 5 s, all day,
    // and tells each web process: some 20 wake-ups a minute of a hidden tray app. Without
    // it the engine also leaves out the web process's own memory-pressure relief, so its
    // memory-pressure settings have no effect; the release when the palette hides gives
    // back as much (measured), and the kernel's own reclaim covers a machine that runs short.
    if (tuning.quiet_when_idle) set.emplace_back("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR");
    for (const auto& name : set) g_setenv(name.c_str(), "1", TRUE);
    return set;
}

WebKitWebContext* make_engine_context(WebKitWebsiteDataManager* data, const EngineTuning& tuning) {
    auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, nullptr));
    // Our pages come from our own scheme and fetch nothing else worth caching.
    if (tuning.document_cache) webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    if (tuning.release_when_hidden)
        if (const std::string modules = web_process_module_directory(); !modules.empty())
            webkit_web_context_set_web_extensions_directory(context, modules.c_str());
    return context;
}

void apply_engine_settings(WebKitSettings* settings, const EngineTuning& tuning) {
    // Accelerated compositing holds a GL surface and its layers in the web process the
    // whole day for a palette that shows a few hundred pixels of text; the page's
    // animations (opacity and transforms of small layers) stay smooth painted on the CPU.
    if (tuning.cpu_rendering)
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    if (tuning.no_page_cache) webkit_settings_set_enable_page_cache(settings, FALSE);
}

void release_engine_memory(WebKitWebContext* context, const EngineTuning& tuning) {
    // Decoded images and resources of the shown page; the page itself stays loaded.
    webkit_website_data_manager_clear(webkit_web_context_get_website_data_manager(context),
                                      WEBKIT_WEBSITE_DATA_MEMORY_CACHE, 0, nullptr, nullptr, nullptr);
    // The web process's garbage and free heap pages (without the module, nobody answers);
    // the flag asks it to collect now and to return WebKit's own heap pages too.
    webkit_web_context_send_message_to_all_extensions(
        context, webkit_user_message_new(REVLANE_RELEASE_MEMORY_MESSAGE,
                                         g_variant_new_boolean(tuning.release_engine_heap)));
    // Free pages of our own heap that the drawing and the replies left behind.
    malloc_trim(0);
}

}  // namespace revlane
