#pragma once
// Desktop notifications through the freedesktop notification server
// (org.freedesktop.Notifications on the session bus), spoken to with asynchronous
// D-Bus calls only: a slow or hung server never holds up the main thread, which
// makes every call and receives the user's answers. `send` may be called from any
// thread.
#include <memory>
#include <string>

#include "platform/notifier.hpp"
#include "revlane/base/main_thread.hpp"

namespace revlane {

class FreedesktopNotifier final : public Notifier {
public:
    // On the main thread; returns at once, before the session bus or any server has
    // answered. The server is followed by its bus name: one that starts later, or
    // replaces another, is used from then on.
    static std::unique_ptr<Notifier> open(const std::string& application_id, MainThread& main_thread);
    ~FreedesktopNotifier() override;

    expected<void, std::string> register_categories(std::vector<NotificationCategory> categories,
                                                    NotificationHandler handler) override;
    void send(NotificationRequest request, NotificationSent done) override;
    void ask_permissions(NotificationSent done) override;

    struct Impl;

private:
    explicit FreedesktopNotifier(std::shared_ptr<Impl> impl) : m_impl(std::move(impl)) {}
    std::shared_ptr<Impl> m_impl;
};

}  // namespace revlane
