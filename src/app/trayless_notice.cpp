/*
 * Logs whether the desktop shows tray icons and otherwise lets send_notice_once decide whether to
 * tell the user. With a tray shown it returns early, leaving the notice unused for a later start
 * without one.
 */
#include "app/trayless_notice.hpp"

#include "core/app_state.hpp"
#include "core/notification.hpp"
#include "revlane/base/log.hpp"

namespace revlane {

void tell_where_settings_are(AppState& state, bool tray_shown) {
    auto logger = log::get(log::lib);
    if (tray_shown) return logger->debug("Tray -> the desktop shows tray icons");
    if (!send_notice_once(state, kNoTrayNotice,
                          NotificationRequest{.title = std::string(kNoTrayTitle), .body = std::string(kNoTrayBody)}))
        return logger->debug("Tray -> no tray icons on this desktop; the user has been told where Settings are");
    logger->info("Tray -> no tray icons on this desktop: telling the user where Settings and Quit are");
}

}  // namespace revlane
