#pragma once
// The desktop's notification service: categories with actions registered once, then
// notifications sent one request at a time. The user's answer to a notification (a
// click, an action, a dismissal) comes back to the handler given at registration.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "revlane/base/expected.hpp"

namespace revlane {

struct NotificationAction {
    std::string identifier;
    std::string title;
};

struct NotificationCategory {
    std::string identifier;
    std::vector<NotificationAction> actions;
};

struct NotificationRequest {
    std::string title;
    std::string body;
    std::optional<std::string> subtitle;
    std::optional<std::string> thread_identifier;
    std::optional<std::string> category_identifier;
    std::map<std::string, std::string> user_info;
};

struct NotificationResponse {
    enum class Kind { Default, Dismissed, Custom };
    Kind kind = Kind::Default;
    std::string action_identifier;  // the custom action's identifier
    std::map<std::string, std::string> user_info;
};

using NotificationHandler = std::function<void(const NotificationResponse&)>;
using NotificationSent = std::function<void(expected<void, std::string>)>;

class Notifier {
public:
    virtual ~Notifier() = default;
    // Once at start-up; the service's error text when it refuses.
    virtual expected<void, std::string> register_categories(std::vector<NotificationCategory> categories,
                                                            NotificationHandler handler) = 0;
    // From any thread; `done` gets the outcome, possibly on another thread.
    virtual void send(NotificationRequest request, NotificationSent done) = 0;
    // Asks the service whether notifications may be shown; its error text when not.
    virtual void ask_permissions(NotificationSent done) = 0;
};

// Takes the place of the service until one is opened, and where the process has
// none: accepts every request and shows nothing.
class NoopNotifier final : public Notifier {
public:
    expected<void, std::string> register_categories(std::vector<NotificationCategory>, NotificationHandler) override {
        return {};
    }
    void send(NotificationRequest, NotificationSent done) override { done({}); }
    void ask_permissions(NotificationSent done) override { done({}); }
};

}  // namespace revlane
