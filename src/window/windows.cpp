/*
 * Creates, shows and hides the app's windows, and ties the palette to its global shortcut.
 * Creating the palette builds its startup script, creates the window, registers the stored
 * shortcut and then attaches the hide-on-blur handler. Tray, hotkey and second launch meet in
 * show_app, which picks the setup window or the palette by whether a token is held. The sign-in
 * functions at the end may be called from other threads and therefore hand their work to the main
 * thread. Failures are returned as WindowError where a caller can act on them, and logged
 * otherwise.
 */
#include "window/windows.hpp"

#include "core/app_state.hpp"
#include "core/notification.hpp"
#include "revlane/base/log.hpp"

namespace revlane {

// The text ends with a newline and indentation, so that further statements can be appended
// directly, as startup_script_for does.
std::string build_startup_script(const std::string& view, const std::string& version, const Settings& settings) {
    // The settings go in as JSON text, which escapes quotes inside their strings.
    return "\n        globalThis.currentView = \"" + view + "\";\n        globalThis.appVersion = \"" + version +
           "\";\n        globalThis.settings = " + to_compact(settings.to_json()) + ";\n        ";
}

// The script common to all windows. The refusal is read at the time of the call, so a window
// created after it was cleared no longer mentions it.
expected<std::string, WindowError> startup_script_for(AppState& state, const std::string& view) {
    try {
        // A build without an OAuth application offers no browser sign-in: the pages
        // leave its button out rather than show one that does nothing.
        const bool browser_sign_in = state.oauth && state.oauth->configured();
        // The web site's address goes in as a JSON string, escaped whatever it holds.
        std::string script = build_startup_script(view, state.config.version, state.settings->snapshot()) +
                             "globalThis.webUrl = " + to_compact(Json(state.config.endpoints.web_url)) + ";\n        " +
                             "globalThis.browserSignIn = " + (browser_sign_in ? "true" : "false") + ";\n        ";
        // The settings page shows why the stored shortcut is not in effect.
        if (auto refused = state.shortcut_refusal.current())
            script += "globalThis.shortcutError = " + to_compact(Json(*refused)) + ";\n        ";
        return script;
    } catch (const std::exception& e) {
        // The label stays empty because no window is at fault, and the text of this kind does not
        // use one.
        return unexpected(WindowError{WindowError::Kind::SettingsUnreadable, "", e.what()});
    }
}

namespace {

// The palette hides when it loses the focus and when the user asks to close it.
void attach_palette_events(AppState& state) {
    // The handler keeps a reference to the state, which must therefore outlive the window's
    // events.
    state.shell().set_event_handler(kPaletteLabel, [&state](WindowEvent event) {
        const char* origin = nullptr;
        switch (event) {
            case WindowEvent::CloseRequested: origin = "On window close, "; break;
            case WindowEvent::FocusLost: origin = "On window focus, "; break;
            // Leaves before the hide. The other two cases set origin, so it is not null when the
            // error is logged.
            case WindowEvent::FocusGained: return;
        }
        // A failed hide has no caller to go back to, so it ends in the log.
        if (auto hidden = state.shell().hide(kPaletteLabel); !hidden)
            log::get(log::window)
                ->error("{}{}", origin, WindowError{WindowError::Kind::HideFailed, kPaletteLabel, hidden.error()}.text());
    });
}

}  // namespace

// Runs for presses and releases alike and acts on the press alone; otherwise one keystroke would
// show the app twice. The activation token travels on to the shell's show call.
void on_global_shortcut(AppState& state, HotkeyState hotkey_state, const std::string& activation_token) {
    if (hotkey_state != HotkeyState::Pressed) return;
    if (auto shown = show_app(state, activation_token); !shown)
        log::get(log::window)->error("Hotkey -> failed to show app. {}", shown.error().text());
}

namespace {

// Called for a refusal at registration time, not for one met by the replace command, which answers
// its caller instead.
void shortcut_refused(AppState& state, const std::string& error) {
    const std::string text = WindowError{WindowError::Kind::ShortcutRegistrationFailed, "", error}.text();
    log::get(log::window)->error("{}", text);
    // Comes after the log line, so a repeated refusal is still logged but does not notify the user
    // again.
    if (!state.shortcut_refusal.record(text)) return;
    send_notification(state, NotificationRequest{.title = state.config.product_name, .body = text}, [] {});
}

}  // namespace

// Always gives a usable shortcut. A text that does not parse is logged and replaced by the
// fallback for this use; the settings keep it unchanged.
Shortcut stored_shortcut(AppState& state) {
    auto shortcut = Shortcut::parse(state.settings->snapshot().global_shortcut);
    if (shortcut) return *shortcut;
    log::get(log::window)->error("failed to parse shortcut, using default one: {}", shortcut.error());
    return Shortcut::fallback();
}

void register_global_shortcut(AppState& state) {
    // Without hotkey support there is nothing to register with, so the desktop's own keybinding is
    // offered instead.
    if (!state.hotkeys) return offer_desktop_keybinding(state);
    const Shortcut shortcut = stored_shortcut(state);
    // The outcome arrives through the callback, so the caller goes on without knowing it. Palette
    // creation relies on this: a refusal does not make it fail.
    register_global_shortcut(state, shortcut, [&state](expected<void, std::string> registered) {
        if (!registered) shortcut_refused(state, registered.error());
    });
}

void register_global_shortcut(AppState& state, const Shortcut& shortcut, ShortcutRegistered done) {
    GlobalHotkeys* hotkeys = state.hotkeys;
    // done is not called on this path, so a caller that waits for it has to check state.hotkeys
    // first.
    if (!hotkeys) return;
    // Installed once, on the first registration; later ones reuse the handler. If it cannot be
    // installed, done gets that error and no registration is tried.
    if (!hotkeys->installed())
        if (auto installed = hotkeys->install(
                [&state](const Shortcut& fired, HotkeyState hotkey_state, const std::string& activation_token) {
                    on_global_shortcut(state, hotkey_state, activation_token);
                    log::get(log::window)->debug("Hotkey -> {} {}", fired.text(),
                                                 hotkey_state == HotkeyState::Pressed ? "pressed" : "released");
                });
            !installed)
            return done(unexpected(installed.error()));
    hotkeys->register_shortcut(shortcut, std::move(done));
}

void offer_desktop_keybinding(AppState& state) {
    DesktopKeybinding* keybinding = state.desktop_keybinding;
    // Stops when hotkeys work, when the desktop offers no keybinding, or when one is already set,
    // since there is then nothing to offer.
    if (state.hotkeys || !keybinding || !keybinding->available() || keybinding->current()) return;
    const std::string label = stored_shortcut(state).label();
    // The answer tells whether the notice was sent now, so the log line below is not repeated at
    // each start.
    const bool offered = send_notice_once(
        state, kDesktopShortcutNotice,
        NotificationRequest{.title = state.config.product_name,
                            .body = "GNOME can show Revlane with " + label +
                                    ": open Settings \u2192 General and choose \u201cSet up " + label + " in GNOME\u201d."});
    if (offered) log::get(log::window)->info("Hotkey -> offering to set up {} in GNOME's keyboard settings", label);
}

// Leaves the window hidden; showing it is up to the caller. It may be called only while no palette
// exists, which the callers here check with has_window.
expected<void, WindowError> create_palette_window(AppState& state) {
    auto script = startup_script_for(state, "palette");
    // Checked before anything is created, so unreadable settings leave no half-made window behind.
    if (!script) return unexpected(script.error());
    WindowOptions options;
    options.kind = WindowKind::Palette;
    options.label = kPaletteLabel;
    options.title = state.config.product_name;
    options.page_path = "palette";
    options.init_script = std::move(*script);
    options.width = 800;
    options.height = 600;
    // A palette window has no taskbar or pager entry: that is the desktop's form of an
    // application without a Dock icon, so no separate switch follows its creation.
    if (auto created = state.shell().create_window(options); !created)
        return unexpected(WindowError{WindowError::Kind::CreateFailed, options.label, created.error()});
    // After the window exists, so that a press has something to show. Its outcome is not checked
    // here: a refused shortcut still leaves a palette that can be opened in other ways.
    register_global_shortcut(state);
    attach_palette_events(state);
    return {};
}

// Used for the windows other than the palette: no shortcut and no hide-on-blur are attached, and
// the window is not shown here.
expected<void, WindowError> create_plain_window(AppState& state, const WindowSpec& spec,
                                                const std::string& extra_script) {
    WindowOptions options;
    options.kind = WindowKind::Plain;
    options.label = spec.label;
    options.title = spec.title;
    options.page_path = spec.page_path;
    auto script = startup_script_for(state, spec.view);
    if (!script) return unexpected(script.error());
    // The extra script runs after the common one and may use the globals it set.
    options.init_script = std::move(*script) + extra_script;
    options.width = spec.width;
    options.height = spec.height;
    if (auto created = state.shell().create_window(options); !created)
        return unexpected(WindowError{WindowError::Kind::CreateFailed, spec.label, created.error()});
    return {};
}

// Three steps, each with its own error kind, so the text tells which one failed. The first failure
// ends the sequence.
expected<void, WindowError> show_and_focus(AppState& state, const std::string& label,
                                           const std::string& activation_token) {
    auto& shell = state.shell();
    // Also serves as the check that the window exists: a missing one fails here.
    auto visible = shell.is_visible(label);
    if (!visible) return unexpected(WindowError{WindowError::Kind::VisibilityCheckFailed, label, visible.error()});
    // Skips the show for a visible window but still focuses it, so repeated calls bring it forward
    // and do not hide it.
    if (!*visible)
        if (auto shown = shell.show(label, activation_token); !shown)
            return unexpected(WindowError{WindowError::Kind::ShowFailed, label, shown.error()});
    if (auto focused = shell.focus(label); !focused)
        return unexpected(WindowError{WindowError::Kind::FocusFailed, label, focused.error()});
    return {};
}

expected<void, WindowError> show_app(AppState& state, const std::string& activation_token) {
    // Comes before the choice below, which depends on whether a token is held. If one turns up,
    // the callback arranges the windows in a later main-thread task.
    read_stored_token_again(state, after_stored_token_found);
    auto& shell = state.shell();
    // Both conditions are needed: a setup window left open after sign-in must not win over the
    // palette.
    if (shell.has_window(kSetupWindow.label) && !state.github->has_token())
        return show_and_focus(state, kSetupWindow.label, activation_token);
    // Created on demand, for instance when a token arrived after a start that was signed out.
    if (!shell.has_window(kPaletteLabel))
        if (auto created = create_palette_window(state); !created) return created;
    return show_and_focus(state, kPaletteLabel, activation_token);
}

namespace {

// What becomes of an open setup window: Front after a sign-in, Hidden when a stored token was
// found without one.
enum class SetupWindowAfterwards { Front, Hidden };

// On the main thread.
void arrange_windows_after_sign_in(AppState& state, SetupWindowAfterwards setup) {
    auto& shell = state.shell();
    // A failure is only logged, so the setup or settings window is still dealt with below.
    if (!shell.has_window(kPaletteLabel))
        if (auto created = create_palette_window(state); !created)
            log::get(log::window)->error("Failed to create main window after auth: {}", created.error().text());
    if (shell.has_window(kSetupWindow.label)) {
        if (setup == SetupWindowAfterwards::Hidden) {
            if (auto hidden = shell.hide(kSetupWindow.label); !hidden)
                log::get(log::window)->error("Failed to hide setup window after auth: {}", hidden.error());
        } else if (auto shown = show_and_focus(state, kSetupWindow.label); !shown) {
            log::get(log::window)->error("Failed to display setup window after auth: {}", shown.error().text());
        }
    } else if (setup == SetupWindowAfterwards::Front && shell.has_window(kSettingsWindow.label)) {
        // Reached when no setup window exists, so the open settings window comes forward. With
        // Hidden this is skipped and nothing takes the focus.
        if (auto shown = show_and_focus(state, kSettingsWindow.label); !shown)
            log::get(log::window)->error("Failed to display setting window after auth: {}", shown.error().text());
    }
}

}  // namespace

// Each window operation runs on the main thread; the caller is a sign-in task, which
// answers once the windows are in place.
void after_sign_in(AppState& state) {
    // Waits for the work to finish, where after_stored_token_found posts it and returns at once.
    state.main_thread().invoke([&state] { arrange_windows_after_sign_in(state, SetupWindowAfterwards::Front); });
}

// Nobody waits on this one.
void after_stored_token_found(AppState& state) {
    state.main_thread().post([&state] { arrange_windows_after_sign_in(state, SetupWindowAfterwards::Hidden); });
}

// Puts the palette away and brings up the setup page with the reason. The reason is moved into the
// task, because that runs after this function's parameter is gone.
void ask_to_sign_in_again(AppState& state, std::string reason) {
    state.main_thread().post([&state, reason = std::move(reason)] {
        auto& shell = state.shell();
        auto logger = log::get(log::window);
        if (shell.has_window(kPaletteLabel))
            if (auto hidden = shell.hide(kPaletteLabel); !hidden)
                logger->error("Failed to hide main window after sign-out: {}", hidden.error());
        if (shell.has_window(kSetupWindow.label)) {
            // An open setup page hears the reason as a failed sign-in.
            state.events.emit(AuthMessage{reason, false});
            if (auto shown = show_and_focus(state, kSetupWindow.label); !shown)
                logger->error("Failed to display setup window after sign-out: {}", shown.error().text());
            // Without this return a second setup window would be created beside the open one.
            return;
        }
        // A new setup page reads the reason at start and shows itself once drawn.
        const std::string script = "globalThis.signInProblem = " + to_compact(Json(reason)) + ";\n        ";
        // The reason goes in as extra script because an event sent now would come before the new
        // page could listen.
        if (auto created = create_plain_window(state, kSetupWindow, script); !created)
            logger->error("Failed to create setup window after sign-out: {}", created.error().text());
    });
}

}  // namespace revlane
