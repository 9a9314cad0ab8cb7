/*
 * Builds the tray from a fixed menu and an image on disk, and maps a chosen entry's id to showing
 * the app, opening Settings or quitting. The callback given to the tray holds the state by
 * reference and its own copy of the quit function, so the state must outlive any use of the
 * callback. Creation errors return to the caller as text, while a window error after a choice is
 * only logged.
 */
#include "app/tray_menu.hpp"

#include <cstdio>

#include "revlane/base/log.hpp"
#include "window/windows.hpp"

namespace revlane {

const std::vector<TrayMenuItem>& tray_menu() {
    static const std::vector<TrayMenuItem> menu{
        {"show", "Show Revlane"},
        {"", ""},
        {"settings", "Settings"},
        {"quit", "Quit Revlane"},
    };
    return menu;
}

expected<void, std::string> create_tray(AppState& state, Tray& tray, const std::filesystem::path& resource_directory,
                                        std::function<void()> quit) {
    const auto image = resource_directory / "icons" / "tray.png";
    std::error_code error;
    // With the error_code overload a missing path gives false instead of an exception.
    if (!std::filesystem::is_regular_file(image, error))
        return unexpected("Tray -> no tray image at " + image.string());
    auto created =
        tray.create(image, tray_menu(), [&state, quit = std::move(quit)](const std::string& id) {
            on_tray_menu_item(state, id, quit);
        });
    if (!created) {
        if (created.error().kind == TrayError::Kind::ImageUnreadable) return unexpected(std::string("valid tray icon path"));
        return unexpected("Tray -> " + created.error().text);
    }
    return {};
}

void on_tray_menu_item(AppState& state, std::string_view id, const std::function<void()>& quit) {
    if (id == "show") {
        if (auto shown = show_app(state); !shown)
            log::get(log::lib)->error("Tray -> failed to show app. {}", shown.error().text());
    } else if (id == "settings") {
        if (auto shown = open_settings(state); !shown)
            log::get(log::lib)->error("Tray -> failed to show settings. {}", shown.error().text());
    } else if (id == "quit") {
        quit();
    } else {
        // A string_view need not end in a null character, so its length is passed as the
        // precision.
        std::printf("menu item \"%.*s\" not handled\n", int(id.size()), id.data());
        std::fflush(stdout);
    }
}

expected<void, WindowError> open_settings(AppState& state, const std::string& activation_token) {
    if (state.shell().has_window(kSettingsWindow.label))
        return show_and_focus(state, kSettingsWindow.label, activation_token);
    return create_plain_window(state, kSettingsWindow);
}

}  // namespace revlane
