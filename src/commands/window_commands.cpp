#include "commands/commands.hpp"
#include "revlane/base/log.hpp"
#include "window/shortcut.hpp"
#include "window/windows.hpp"

namespace revlane {
namespace {

// The registered shortcut is the one the next start registers: the file learns it,
// written on a worker rather than on the main thread.
void keep_registered_shortcut(AppState& state, std::string text, std::shared_ptr<Reply> reply) {
    state.shortcut_refusal.clear();
    state.runtime().spawn([&state, text = std::move(text), reply] {
        state.settings->save_global_shortcut(text);
        reply->ok(nullptr);
    });
}

// Without a facility of the app's own, the desktop's keybinding (once set up) moves to
// the new combination; before that, only the text changes, for the set-up to use.
void replace_desktop_keybinding(AppState& state, const Shortcut& next, std::string text,
                                const std::shared_ptr<Reply>& reply) {
    DesktopKeybinding* keybinding = state.desktop_keybinding;
    if (!keybinding || !keybinding->available())
        return reply->fail(CommandError::invalid_shortcut("global shortcuts are not available"));
    if (keybinding->current())
        if (auto bound = keybinding->bind(next); !bound)
            return reply->fail(CommandError::invalid_shortcut(bound.error()));
    keep_registered_shortcut(state, std::move(text), reply);
}

void replace_global_shortcut(AppState& state, std::string text, Reply reply) {
    auto next = Shortcut::parse(text);
    if (!next) return reply.fail(CommandError::invalid_shortcut(next.error()));
    const std::string previous_text = state.settings->replace_global_shortcut(text);
    auto previous = Shortcut::parse(previous_text);
    if (!previous) return reply.fail(CommandError::invalid_shortcut(previous.error()));
    // The facility lives on the main thread; unregistering and registering run there
    // one after the other. The reply waits for the registration's answer, which the
    // desktop portal gives only once the desktop has bound the shortcut.
    state.main_thread().post([&state, previous = *previous, next = *next, text = std::move(text),
                              reply = std::make_shared<Reply>(std::move(reply))]() mutable {
        if (!state.hotkeys) return replace_desktop_keybinding(state, next, std::move(text), reply);
        // Signed out, nothing is registered yet: the palette's creation registers the
        // new text from the settings.
        if (!state.hotkeys->installed()) return keep_registered_shortcut(state, std::move(text), reply);
        if (auto removed = state.hotkeys->unregister_shortcut(previous); !removed)
            return reply->fail(CommandError::invalid_shortcut(removed.error()));
        state.hotkeys->register_shortcut(
            next, [&state, text = std::move(text), reply](expected<void, std::string> added) {
                if (!added) return reply->fail(CommandError::invalid_shortcut(added.error()));
                keep_registered_shortcut(state, text, reply);
            });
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

    // Whether the settings view offers to set the shortcut up in the desktop's own
    // keybindings (GNOME without a global shortcut for applications), and whether it is.
    registry.add<>("get_desktop_shortcut", Runs::Async, {}, [](CommandContext& c, Reply reply) {
        auto& state = c.state;
        state.main_thread().post([&state, reply = std::make_shared<Reply>(std::move(reply))] {
            DesktopKeybinding* keybinding = state.desktop_keybinding;
            const bool offered = !state.hotkeys && keybinding && keybinding->available();
            reply->ok(Json{{"offered", offered}, {"setUp", offered && keybinding->current().has_value()}});
        });
    });

    // The user asks for the stored shortcut in the desktop's keybindings: ours is added
    // (or moved there), other keybindings stay. The error is the desktop's refusal.
    registry.add<>("set_up_desktop_shortcut", Runs::Async, {}, [](CommandContext& c, Reply reply) {
        auto& state = c.state;
        state.main_thread().post([&state, reply = std::make_shared<Reply>(std::move(reply))] {
            DesktopKeybinding* keybinding = state.desktop_keybinding;
            if (!keybinding || !keybinding->available())
                return reply->fail_text("GNOME's keyboard settings are not available on this desktop");
            if (auto bound = keybinding->bind(stored_shortcut(state)); !bound) return reply->fail_text(bound.error());
            log::get(log::window)->info("Hotkey -> set up in GNOME's keyboard settings");
            reply->ok(nullptr);
        });
    });

    // The settings view records a new combination: it replaces the one in memory, moves
    // the registration and, once that is done, writes it to the settings file.
    registry.add<std::string>("replace_global_shortcut", Runs::Async, {"params"},
                              [](CommandContext& c, std::string text, Reply reply) {
                                  replace_global_shortcut(c.state, std::move(text), std::move(reply));
                              });
}

}  // namespace revlane
