#pragma once
// The tray: its image, its menu and what each entry does.
#include <filesystem>
#include <functional>
#include <string_view>

#include "core/app_state.hpp"
#include "platform/tray.hpp"
#include "window/window_error.hpp"

namespace revlane {

// "Show Revlane", a separator, "Settings", "Quit Revlane".
const std::vector<TrayMenuItem>& tray_menu();

// Creates the tray once, with "icons/tray.png" of `resource_directory`. `quit` ends the
// process. A missing image stops the start-up, an unreadable one with "valid tray icon path".
expected<void, std::string> create_tray(AppState& state, Tray& tray, const std::filesystem::path& resource_directory,
                                        std::function<void()> quit);

// The menu handler, on the main thread.
void on_tray_menu_item(AppState& state, std::string_view id, const std::function<void()>& quit);

// The one settings window: brought to the front (with the request's activation token)
// when it exists, else created, and it shows itself once drawn.
expected<void, WindowError> open_settings(AppState& state, const std::string& activation_token = {});

}  // namespace revlane
