#include "commands/commands.hpp"
#include "window/windows.hpp"

namespace revlane {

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
}

}  // namespace revlane
