/*
 * Both classes append what they are given to a list under a mutex and hand out copies, so a test
 * can look while other threads still send. The notifier also keeps the handler from registration,
 * which respond() later calls, so registration has to come before any response. Its completion
 * callbacks run on the calling thread, before send() returns.
 */
#pragma once
// In-memory stand-ins for the desktop: a notifier that records what is sent (and can
// refuse chosen sends), and an opener that records the URLs it is asked to open.
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/notifier.hpp"
#include "platform/url_opener.hpp"

namespace revlane::testing {

class RecordingNotifier final : public Notifier {
public:
    expected<void, std::string> register_categories(std::vector<NotificationCategory> categories,
                                                    NotificationHandler handler) override {
        std::lock_guard lock(m_mutex);
        // A refused registration leaves the earlier categories and handler in place.
        if (m_refuse_registration) return unexpected(std::string("registration refused by the test"));
        m_categories = std::move(categories);
        m_handler = std::move(handler);
        return {};
    }
    void send(NotificationRequest request, NotificationSent done) override {
        bool refuse = false;
        {
            std::lock_guard lock(m_mutex);
            // The body is looked up before the request is moved into the list. Refused requests
            // are recorded too, so sent() shows attempts, not successes.
            refuse = m_refused_bodies.contains(request.body);
            m_sent.push_back(std::move(request));
        }
        // The callback runs after the lock is released, so it may call back into this notifier;
        // the mutex is not recursive.
        if (refuse) return done(unexpected(std::string("refused by the test")));
        done({});
    }
    void ask_permissions(NotificationSent done) override { done({}); }

    void refuse_registration() {
        std::lock_guard lock(m_mutex);
        m_refuse_registration = true;
    }
    // Sends whose body is this text fail.
    void refuse_body(const std::string& body) {
        std::lock_guard lock(m_mutex);
        // The whole body must match, and it stays refused for every later send.
        m_refused_bodies.insert(body);
    }
    std::vector<NotificationRequest> sent() const {
        std::lock_guard lock(m_mutex);
        return m_sent;
    }
    std::vector<NotificationCategory> categories() const {
        std::lock_guard lock(m_mutex);
        return m_categories;
    }
    // Plays the user's answer to a notification, as the service would.
    void respond(const NotificationResponse& response) {
        // The handler is copied out and called without the lock, so it can send further
        // notifications. Before a registration it is empty and the response is dropped.
        NotificationHandler handler;
        {
            std::lock_guard lock(m_mutex);
            handler = m_handler;
        }
        if (handler) handler(response);
    }

private:
    mutable std::mutex m_mutex;
    std::vector<NotificationRequest> m_sent;
    std::vector<NotificationCategory> m_categories;
    std::set<std::string> m_refused_bodies;
    NotificationHandler m_handler;
    bool m_refuse_registration = false;
};

class RecordingOpener final : public UrlOpener {
public:
    expected<void, std::string> open_url(const std::string& url) override {
        std::lock_guard lock(m_mutex);
        m_opened.push_back(url);
        return {};
    }
    std::vector<std::string> opened() const {
        std::lock_guard lock(m_mutex);
        return m_opened;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_opened;
};

}  // namespace revlane::testing
