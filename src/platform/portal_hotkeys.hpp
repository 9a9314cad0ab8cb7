#pragma once
// Global shortcuts on Wayland through the desktop portal (org.freedesktop.portal.
// GlobalShortcuts, offered by KDE Plasma and by GNOME from version 48): a session with
// one bound shortcut whose preferred trigger is the stored combination. Activated is
// the press, Deactivated the release. The desktop may ask the user to confirm, so a
// registration is answered once the desktop has bound the shortcut or refused it.
// Registering never waits on the bus: the calls are asynchronous.
//
// The shortcut goes both in CreateSession's options and in BindShortcuts: KDE Plasma
// 5.27 registers only the first and answers BindShortcuts with what it registered, so
// a registration succeeds only when the answer lists ours. Every session of the process
// has the same handle token, and so does the next start's: Plasma keeps the shortcut
// under a component named after it, with the key it stored first; a shortcut changed
// later is given to Plasma's shortcut service (kglobalaccel) itself. A portal that
// offers the interface but cannot open a session (another desktop's back end installed
// on GNOME) is unusable: its first registration is handed, unanswered, to the owner,
// who replaces this facility.
#include <gio/gio.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/global_hotkeys.hpp"

namespace revlane {

// The registration that found the portal unusable, for the facility that replaces it.
using PortalUnusable = std::function<void(const Shortcut& shortcut, ShortcutRegistered done)>;

class PortalHotkeys final : public GlobalHotkeys {
public:
    // `on_unusable` runs at most once, from the main loop, not inside any call of this
    // object: the owner may destroy it there.
    explicit PortalHotkeys(GDBusConnection* bus, PortalUnusable on_unusable = nullptr);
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
    // The last element of every session's handle.
    static constexpr const char* kSessionToken = "revlane";

private:
    struct Pending;
    // The results of a request, or why it has none.
    using Response = std::function<void(expected<GVariant*, std::string> results)>;
    void call(const char* interface, const char* method, const char* object_path, GVariant* parameters,
              Response on_response);
    static void settle(const std::shared_ptr<Pending>& pending, expected<GVariant*, std::string> results);
    // Asks for a session with the shortcut; one at a time, as they share one handle.
    void open_session();
    void on_session_created(unsigned generation, expected<GVariant*, std::string> results);
    void bind(unsigned generation);
    // Hands the registration in progress to the owner, later, from the main loop.
    void give_up(const std::string& why);
    // Answers the registration in progress; a refusal leaves no shortcut registered.
    void finish(expected<void, std::string> outcome);
    // The registration in progress is bound, as asked.
    void finish_bound();
    void move_desktop_key(unsigned generation);
    using AccelAnswer = std::function<void(GVariant* reply, const GError* error)>;
    void call_global_accel(unsigned generation, const char* method, GVariant* parameters, AccelAnswer answer);
    void close_session();
    static void on_signal(GDBusConnection*, const char*, const char*, const char*, const char* signal,
                          GVariant* parameters, gpointer self);

    GDBusConnection* m_bus;
    HotkeyHandler m_handler;
    bool m_installed = false;
    guint m_signal_subscription = 0;
    std::vector<guint> m_response_subscriptions;
    std::optional<Shortcut> m_shortcut;
    // The shortcut the desktop last bound for this process: a different one is a rebind.
    std::optional<Shortcut> m_bound;
    ShortcutRegistered m_registering;  // the answer the registration in progress owes
    std::string m_session;    // the session's object path once created
    bool m_opening = false;   // a CreateSession waits for its answer
    bool m_opened_once = false;  // the portal has opened a session in this process
    PortalUnusable m_on_unusable;
    unsigned m_generation = 0;  // bumped by each registration and unregistration
    unsigned m_token = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace revlane
