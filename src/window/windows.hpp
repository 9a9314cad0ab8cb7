#pragma once
// The application's windows: the palette, the setup window and the settings window,
// and the operations that bring them to the front. All run on the main thread.
#include <string>
#include <string_view>

#include "platform/global_hotkeys.hpp"
#include "revlane/base/expected.hpp"
#include "window/window_error.hpp"

namespace revlane {

struct AppState;
struct Settings;

struct WindowSpec {
    std::string title;
    std::string view;
    std::string page_path;
    std::string label;
    int width;
    int height;
};

inline const WindowSpec kSetupWindow{"Welcome to Revlane", "setup", "setup", "Setup", 800, 600};
inline const WindowSpec kSettingsWindow{"Settings", "settings", "settings", "Settings", 715, 600};
inline constexpr const char* kPaletteLabel = "Main";

// The script that tells a page which view to draw, the version and the settings.
std::string build_startup_script(const std::string& view, const std::string& version, const Settings& settings);
// The same for the current settings, read under the settings lock.
expected<std::string, WindowError> startup_script_for(AppState& state, const std::string& view);

expected<void, WindowError> create_palette_window(AppState& state);
// `extra_script` is added to the page's start-up script.
expected<void, WindowError> create_plain_window(AppState& state, const WindowSpec& spec,
                                                const std::string& extra_script = {});
// Shows the window if hidden, then focuses it; never hides anything. A hidden window is
// shown with the `activation_token` of the request, when it came with one.
expected<void, WindowError> show_and_focus(AppState& state, const std::string& label,
                                           const std::string& activation_token = {});
// The setup window while signed out, otherwise the palette (created if needed). A
// keyring that could not be read is read again first (the answer comes later).
expected<void, WindowError> show_app(AppState& state, const std::string& activation_token = {});
// Registers the stored shortcut (Command-G when it does not parse) with the one
// handler that shows the app; run by the palette's creation. Without a facility it
// offers the desktop's keybinding instead. A refusal (another
// program holds the combination) stops nothing: it is logged, the user is told once
// with a notification, and the settings page shows it in its shortcut field, while
// the tray and a second launch still show the palette.
void register_global_shortcut(AppState& state);
// Registers `shortcut`, installing the handler first if needed; `done` gets the outcome
// (an installation's failure included). Nothing happens without a facility.
void register_global_shortcut(AppState& state, const Shortcut& shortcut, ShortcutRegistered done);
// Where the desktop offers no global shortcut but its own keybinding settings could
// run the launcher (GNOME before the portal), the user is told once, ever, with a
// notification that Settings can set it up; not once it is set up.
inline constexpr std::string_view kDesktopShortcutNotice = "gnome-shortcut";
void offer_desktop_keybinding(AppState& state);
// The stored shortcut, Command-G when it does not parse (logged).
Shortcut stored_shortcut(AppState& state);
// The handler of every global shortcut: only a press shows the app, with the press's
// activation token when the desktop gave one.
void on_global_shortcut(AppState& state, HotkeyState hotkey_state, const std::string& activation_token = {});
// At the end of a successful sign-in, from any thread: the palette is created if it
// is missing, then the setup window (or else the settings window) comes to the front.
// Failures are logged.
void after_sign_in(AppState& state);
// When the keyring gives the stored token after start-up, from any thread: the palette
// is created as after a sign-in, and the setup window, which asked for a sign-in that
// is no longer needed, is hidden.
void after_stored_token_found(AppState& state);
// When GitHub refused the token, from any thread: the palette is hidden and the setup
// window comes to the front with the reason, so that the user can sign in again.
void ask_to_sign_in_again(AppState& state, std::string reason);

}  // namespace revlane
