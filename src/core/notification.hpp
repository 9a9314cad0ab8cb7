#pragma once
// The application's notifications: the review-request category with its "Review"
// action, registered once at start-up, the sending of one notification, and what a
// click on one does.
#include <functional>
#include <string_view>

#include "platform/notifier.hpp"

namespace revlane {

struct AppState;

inline constexpr std::string_view kApplicationIdentifier = "dev.revlane.app";
inline constexpr std::string_view kReviewRequestedCategory = "dev.revlane.app.review.requested";
inline constexpr std::string_view kReviewAction = "dev.revlane.app.action.review";

// Registers the category and the response handler; the service's error when it refuses.
expected<void, std::string> register_notification_handler(AppState& state);

// A click on the notification or its "Review" action opens the `url` it carries
// when it is an http or https address; anything else opens nothing.
void handle_notification_response(AppState& state, const NotificationResponse& response);

// Sends one notification and logs the outcome; `after` runs once it is known.
void send_notification(AppState& state, NotificationRequest request, std::function<void()> after);

// Sends the notice `name` unless the user has had it, at this start or an earlier one,
// or it is on its way; false then. It counts as given once the notification service
// has taken it: one the service refused comes again at the next start.
bool send_notice_once(AppState& state, std::string_view name, NotificationRequest request);

}  // namespace revlane
