#pragma once
// Where Settings and Quit are on a desktop that shows no tray icon (GNOME without the
// AppIndicator extension): one notification, the first time Revlane starts there,
// never again for this user.
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace revlane {

struct AppState;

// Notices the user has had once, by name, kept in notices.json in the configuration
// directory, so that a later start does not repeat them. An unreadable file counts as
// none given and is replaced by the next one remembered.
class OnceNotices {
public:
    explicit OnceNotices(std::filesystem::path file) : m_file(std::move(file)) {}
    bool given(std::string_view name) const;
    // A failed write is logged; the notice then comes again at the next start.
    void remember(std::string_view name);

private:
    mutable std::mutex m_mutex;
    const std::filesystem::path m_file;
};

inline constexpr std::string_view kNoTrayNotice = "no-tray-icon";
inline constexpr std::string_view kNoTrayTitle = "Revlane is running";
inline constexpr std::string_view kNoTrayBody =
    "This desktop shows no tray icon. Settings and Quit are on the Revlane icon in your app list "
    "(right-click it), or run revlane --settings.";

// Tells the user where Settings and Quit are, once, when the desktop shows no tray
// icon. The notice counts as given once the notification service has taken it.
void tell_where_settings_are(AppState& state, OnceNotices& notices, bool tray_shown);

}  // namespace revlane
