#include "core/notification.hpp"

#include "core/app_state.hpp"
#include "revlane/base/log.hpp"

namespace revlane {
namespace {

void open_link(AppState& state, const NotificationResponse& response) {
    auto url = response.user_info.find("url");
    if (url == response.user_info.end() || !state.url_opener) return;
    // Launching the browser can take a moment; the thread that delivers answers goes on.
    state.runtime().spawn([&state, url = url->second] {
        if (auto opened = state.url_opener->open_url(url); !opened)
            log::get(log::notification)->error("Notification callback failed to open url: {}", opened.error());
    });
}

}  // namespace

expected<void, std::string> register_notification_handler(AppState& state) {
    log::get(log::notification)->info("Registering notification handler");
    NotificationCategory category{std::string(kReviewRequestedCategory), {{std::string(kReviewAction), "Review"}}};
    return state.notifier->register_categories(
        {std::move(category)}, [&state](const NotificationResponse& response) { handle_notification_response(state, response); });
}

void handle_notification_response(AppState& state, const NotificationResponse& response) {
    auto logger = log::get(log::notification);
    logger->debug("Notification handler callback triggered");
    switch (response.kind) {
        case NotificationResponse::Kind::Default:
            logger->debug("Notification clicked");
            return open_link(state, response);
        case NotificationResponse::Kind::Custom:
            if (response.action_identifier != kReviewAction) return;
            logger->debug("Review requested");
            return open_link(state, response);
        case NotificationResponse::Kind::Dismissed:
            return;
    }
}

void send_notification(AppState& state, NotificationRequest request, std::function<void()> after) {
    state.notifier->send(std::move(request), [after = std::move(after)](expected<void, std::string> sent) {
        if (sent)
            log::get(log::notification)->debug("Notification sent successfully");
        else
            log::get(log::notification)->error("Failed to send notification: {}", sent.error());
        after();
    });
}

}  // namespace revlane
