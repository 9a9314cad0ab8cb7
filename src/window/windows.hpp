#pragma once
// The application's windows: the palette, the setup window and the settings window,
// and the operations that bring them to the front. All run on the main thread.
#include <string>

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

expected<void, WindowError> create_palette_window(AppState& state);
expected<void, WindowError> create_plain_window(AppState& state, const WindowSpec& spec);
// Shows the window if hidden, then focuses it; never hides anything.
expected<void, WindowError> show_and_focus(AppState& state, const std::string& label);
// The setup window while signed out, otherwise the palette (created if needed).
expected<void, WindowError> show_app(AppState& state);

}  // namespace revlane
