#pragma once
// Desktop notifications through the freedesktop notification service (libnotify).
// libnotify is not thread-safe and delivers the user's answers on the GLib main
// context, so every call into it is made on the main thread; `send` may be called
// from any thread.
#include <memory>
#include <string>

#include "platform/notifier.hpp"
#include "revlane/base/main_thread.hpp"

namespace revlane {

class LibnotifyNotifier final : public Notifier {
public:
    // On the main thread. The libnotify notifier when a notification server answers on
    // the session bus; the no-op notifier when there is no bus or no server.
    static std::unique_ptr<Notifier> open(const std::string& application_id, MainThread& main_thread);
    ~LibnotifyNotifier() override;

    expected<void, std::string> register_categories(std::vector<NotificationCategory> categories,
                                                    NotificationHandler handler) override;
    void send(NotificationRequest request, NotificationSent done) override;
    void ask_permissions(NotificationSent done) override;

    struct Impl;

private:
    explicit LibnotifyNotifier(std::shared_ptr<Impl> impl) : m_impl(std::move(impl)) {}
    std::shared_ptr<Impl> m_impl;
};

}  // namespace revlane
