#include "commands/commands.hpp"
#include "window/shortcut.hpp"
#include "window/windows.hpp"

namespace revlane {
namespace {

void replace_global_shortcut(AppState& state, std::string text, Reply reply) {
    auto next = Shortcut::parse(text);
    if (!next) return reply.fail(CommandError::invalid_shortcut(next.error()));
    const std::string previous_text = state.settings->replace_global_shortcut(text);
    auto previous = Shortcut::parse(previous_text);
    if (!previous) return reply.fail(CommandError::invalid_shortcut(previous.error()));
    // The facility lives on the main thread; unregistering and registering run there
    // one after the other, and the reply goes from there.
    state.main_thread().post([&state, previous = *previous, next = *next,
                              reply = std::make_shared<Reply>(std::move(reply))] {
        if (!state.hotkeys) return reply->fail(CommandError::invalid_shortcut("global shortcuts are not available"));
        // Signed out, nothing is registered yet: the palette's creation registers the
        // new text from the settings.
        if (!state.hotkeys->installed()) return reply->ok(nullptr);
        if (auto removed = state.hotkeys->unregister_shortcut(previous); !removed)
            return reply->fail(CommandError::invalid_shortcut(removed.error()));
        if (auto added = state.hotkeys->register_shortcut(next); !added)
            return reply->fail(CommandError::invalid_shortcut(added.error()));
        reply->ok(nullptr);
    });
}

}  // namespace

void register_window_commands(CommandRegistry& registry) {
    // A setup or settings page calls this once it has drawn, to make its window visible.
    // The window work runs on the main thread; the reply goes from there.
    registry.add<>("show_window", Runs::Async, {}, [](CommandContext& c, Reply reply) {
        auto& state = c.state;
        state.main_thread().post(
            [&state, label = c.window, reply = std::make_shared<Reply>(std::move(reply))]() mutable {
                if (!state.shell().has_window(label))
                    return reply->fail(CommandError::from(
                        WindowError{WindowError::Kind::NotFound, label, "Window not found in manager"}));
                if (auto shown = show_and_focus(state, label); !shown)
                    return reply->fail(CommandError::from(shown.error()));
                reply->ok(nullptr);
            });
    });

    // The settings view records a new combination: it replaces the one in memory (the
    // settings file learns it with the next settings change) and moves the registration.
    registry.add<std::string>("replace_global_shortcut", Runs::Async, {"params"},
                              [](CommandContext& c, std::string text, Reply reply) {
                                  replace_global_shortcut(c.state, std::move(text), std::move(reply));
                              });
}

}  // namespace revlane
