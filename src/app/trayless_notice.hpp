#pragma once
// Where Settings and Quit are on a desktop that shows no tray icon (GNOME without the
// AppIndicator extension): one notification, the first time Revlane starts there,
// never again for this user.
#include <string_view>

namespace revlane {

struct AppState;

inline constexpr std::string_view kNoTrayNotice = "no-tray-icon";
inline constexpr std::string_view kNoTrayTitle = "Revlane is running";
inline constexpr std::string_view kNoTrayBody =
    "This desktop shows no tray icon. Settings and Quit are on the Revlane icon in your app list "
    "(right-click it), or run revlane --settings.";

// Tells the user where Settings and Quit are, once, when the desktop shows no tray icon.
void tell_where_settings_are(AppState& state, bool tray_shown);

}  // namespace revlane
