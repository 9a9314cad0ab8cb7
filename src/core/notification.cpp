/*
 * Sends notifications and acts on the answers to them. Registration ties the review category to a
 * handler that opens the address carried by the notification, provided it is a web address.
 * Sending is asynchronous: the outcome arrives in a callback, which logs it and then either
 * continues the caller's work or settles a one-time notice. The callbacks hold the application
 * state by reference, so it must outlive them.
 */
#include "core/notification.hpp"

#include <string>

#include "core/app_state.hpp"
#include "revlane/base/log.hpp"

namespace revlane {
namespace {

// The scheme of `url` in lower case (RFC 3986: a letter, then letters, digits, "+",
// "-" or "."), empty when it has none.
std::string scheme_of(std::string_view url) {
    // Only the text before the first colon is examined, so a port or a colon in the path does not
    // matter once a scheme is present.
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = url[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        // Digits and signs are accepted from the second character on: "1http:" is rejected, and so
        // is "/a:b", because of its slash.
        if (!letter && (i == 0 || !other)) return {};
        scheme += static_cast<char>(letter ? (c | 0x20) : c);
    }
    return scheme;
}

bool opens_in_browser(std::string_view url) {
    const auto scheme = scheme_of(url);
    // The whole scheme is compared, so "httpx:" does not pass as "http".
    return scheme == "http" || scheme == "https";
}

void open_link(AppState& state, const NotificationResponse& response) {
    auto url = response.user_info.find("url");
    // A notification without an address, or a state without an opener, makes the click do nothing.
    if (url == response.user_info.end() || !state.url_opener) return;
    // The address comes from GitHub's answer: only a web page is handed to the
    // desktop, never a file, a script or another program's scheme.
    if (!opens_in_browser(url->second)) {
        log::get(log::notification)
            ->error("Notification callback failed to open url: Not allowed to open url {}", url->second);
        return;
    }
    // Launching the browser can take a moment; the thread that delivers answers goes on.
    state.runtime().spawn([&state, url = url->second] {
        if (auto opened = state.url_opener->open_url(url); !opened)
            log::get(log::notification)->error("Notification callback failed to open url: {}", opened.error());
    });
}

}  // namespace

expected<void, std::string> register_notification_handler(AppState& state) {
    log::get(log::notification)->info("Registering notification handler");
    // The monitor puts the same category identifier into its requests, which is what links them to
    // this action.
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
            // A custom action with another identifier is ignored.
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
        // Runs after success and failure alike, so one refused notification does not stop the
        // monitor's chain.
        after();
    });
}

bool send_notice_once(AppState& state, std::string_view name, NotificationRequest request) {
    // Reserves the name before sending, so a second call while the first is pending returns false.
    if (!state.notices.begin(name)) return false;
    // The name is copied because the view's text may be gone when the outcome arrives.
    state.notifier->send(std::move(request), [&state, name = std::string(name)](expected<void, std::string> sent) {
        if (!sent) log::get(log::notification)->error("Failed to send notification: {}", sent.error());
        // Must run for either outcome: without it the name would stay reserved and the notice
        // would be held back for the rest of this run.
        state.notices.finish(name, sent.has_value());
    });
    return true;
}

}  // namespace revlane
