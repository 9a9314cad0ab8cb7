#pragma once
// Global shortcuts on Wayland through the desktop portal (org.freedesktop.portal.
// GlobalShortcuts, offered by KDE Plasma and by GNOME from version 48): a session with
// one bound shortcut whose preferred trigger is the stored combination. Activated is
// the press, Deactivated the release. The desktop may ask the user to confirm, so a
// registration is answered once the desktop has bound the shortcut or refused it.
// Registering never waits on the bus: the calls are asynchronous.
#include <gio/gio.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/global_hotkeys.hpp"

namespace revlane {

class PortalHotkeys final : public GlobalHotkeys {
public:
    explicit PortalHotkeys(GDBusConnection* bus);
    ~PortalHotkeys() override;
    PortalHotkeys(const PortalHotkeys&) = delete;
    PortalHotkeys& operator=(const PortalHotkeys&) = delete;

    // Whether the bus offers the portal's global shortcuts interface.
    static bool available(GDBusConnection* bus);

    expected<void, std::string> install(HotkeyHandler handler) override;
    bool installed() const override { return m_installed; }
    void register_shortcut(const Shortcut& shortcut, ShortcutRegistered done) override;
    expected<void, std::string> unregister_shortcut(const Shortcut& shortcut) override;
    bool is_registered(const Shortcut& shortcut) const override;

    // The portal's own spelling of a combination ("SHIFT+LOGO+k").
    static std::string trigger(const Shortcut& shortcut);

private:
    struct Pending;
    // The results of a request, or why it has none.
    using Response = std::function<void(expected<GVariant*, std::string> results)>;
    void call(const char* interface, const char* method, const char* object_path, GVariant* parameters,
              Response on_response);
    static void settle(const std::shared_ptr<Pending>& pending, expected<GVariant*, std::string> results);
    void on_session_created(unsigned generation, expected<GVariant*, std::string> results);
    // Answers the registration in progress; a refusal leaves no shortcut registered.
    void finish(expected<void, std::string> outcome);
    void close_session();
    static void on_signal(GDBusConnection*, const char*, const char*, const char*, const char* signal,
                          GVariant* parameters, gpointer self);

    GDBusConnection* m_bus;
    HotkeyHandler m_handler;
    bool m_installed = false;
    guint m_signal_subscription = 0;
    std::vector<guint> m_response_subscriptions;
    std::optional<Shortcut> m_shortcut;
    ShortcutRegistered m_registering;  // the answer the registration in progress owes
    std::string m_session;    // the session's object path once created
    unsigned m_generation = 0;  // bumped by each registration and unregistration
    unsigned m_token = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace revlane
