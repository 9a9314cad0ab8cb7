/*
 * Turns an asynchronous command dispatch into a blocking call: the app's main loop is pumped until
 * the reply callback has run, then the recorded outcome is returned.
 */
#pragma once
// Calls a command as a page of the application would and waits for its one reply.
#include <optional>

#include "commands/registry.hpp"
#include "test_app.hpp"

namespace revlane::testing {

struct CallResult {
    bool ok = false;
    Json value;
    int replies = 0;
};

inline CallResult call_command(TestApp& app, const CommandRegistry& registry, const std::string& name,
                               Json args = Json::object(), std::optional<std::string> page_url = std::nullopt) {
    // The callback shares ownership of the result and its mutex, so a second reply that comes
    // after this function has returned still has somewhere valid to write.
    auto result = std::make_shared<CallResult>();
    auto mutex = std::make_shared<std::mutex>();
    CommandCall call{name, std::move(args), "Main", page_url.value_or(app.state().config.page_url("palette"))};
    registry.dispatch(app.state(), std::move(call), [result, mutex](bool ok, std::string json) {
        std::lock_guard lock(*mutex);
        result->ok = ok;
        result->value = Json::parse(json);
        ++result->replies;
    });
    app.run_main_until([&] {
        std::lock_guard lock(*mutex);
        return result->replies > 0;
    });
    std::lock_guard lock(*mutex);
    return *result;
}

}  // namespace revlane::testing
