#pragma once
// The web engine's settings for a tray app that lives all day: it is started once,
// shown for seconds many times a day and hidden the rest of the time, so memory held
// while hidden matters more than the speed of heavy pages.
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>
#include <vector>

namespace revlane {

// Each choice can be turned off on its own so that its cost or saving can be measured:
// REVLANE_ENGINE_DEFAULTS names the ones left at the engine's defaults ("all", or a
// comma-separated list of "rendering", "cache", "history", "release", "monitor", "heap").
struct EngineTuning {
    bool cpu_rendering = true;    // no accelerated compositing
    bool document_cache = true;   // the smallest cache model
    bool no_page_cache = true;    // no back/forward page cache: our pages never navigate back
    bool release_when_hidden = true;  // memory used only while a window shows is given back once all are hidden
    bool quiet_when_idle = true;  // no system-wide memory monitor waking the processes every few seconds
    bool release_engine_heap = true;  // the release also collects now and returns WebKit's own free heap pages

    static EngineTuning from_defaults_list(std::string_view off);
    static EngineTuning from_environment();
};

// Sets what the engine reads from the environment once, as its processes start, and
// returns the names set: programs the app launches (the browser) must not inherit them.
// Call it before any thread starts: changing the environment is not safe while others
// read it.
std::vector<std::string> prepare_engine_environment(const EngineTuning& tuning);
// The context all windows share.
WebKitWebContext* make_engine_context(WebKitWebsiteDataManager* data, const EngineTuning& tuning);
// The settings every view shares.
void apply_engine_settings(WebKitSettings* settings, const EngineTuning& tuning);
// Gives back memory that only drawing and typing needed, once no window shows: the web
// process drops its memory cache, collects JavaScript garbage and returns the free pages
// of its C heap and (with release_engine_heap) of WebKit's own heap, through the module
// in web_process/; the UI process returns the free pages of its C heap.
void release_engine_memory(WebKitWebContext* context, const EngineTuning& tuning);

}  // namespace revlane
