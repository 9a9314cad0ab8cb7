#pragma once
// The test notification server (notification_server.py) on the session bus of the
// test process: started as a child, stopped by its process id when this goes away.
#include <gio/gio.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "revlane/base/json.hpp"
#include "subprocess.hpp"

namespace revlane::testing {

class NotificationServer {
public:
    struct Options {
        std::string capabilities = "actions,body,body-markup";
        bool hang = false;  // holds every call until `release`
    };

    NotificationServer() : NotificationServer(Options{}) {}
    explicit NotificationServer(const Options& options) {
        std::vector<std::string> argv{"/usr/bin/python3", REVLANE_NOTIFICATION_SERVER,
                                      "--capabilities=" + options.capabilities};
        if (options.hang) argv.push_back("--hang");
        m_process = std::make_unique<Subprocess>(argv);
        auto line = m_process->read_line(std::chrono::seconds(20));
        if (!line || *line != "ready") throw std::runtime_error("the test notification server did not start");
    }
    // The server that private-session.sh started on another session's bus.
    explicit NotificationServer(std::string bus_address) : m_bus_address(std::move(bus_address)) {}

    // Every Notify call so far, oldest first.
    Json calls() { return parse_json(call_for_text("Calls", nullptr)).value(); }
    void invoke_action(std::uint32_t id, const std::string& key) {
        call_for_text("InvokeAction", g_variant_new("(us)", id, key.c_str()));
    }
    void dismiss(std::uint32_t id) { call_for_text("Dismiss", g_variant_new("(u)", id)); }
    // The methods of the calls a hung server holds unanswered.
    std::vector<std::string> held() {
        g_autoptr(GVariant) reply = call("Held", nullptr);
        g_autofree const gchar** methods = nullptr;
        g_variant_get(reply, "(^a&s)", &methods);
        std::vector<std::string> held;
        for (auto method = methods; method && *method; ++method) held.emplace_back(*method);
        return held;
    }
    // Answers the held calls; from then on the server answers at once.
    void release() { call_for_text("Release", nullptr); }
    // Ends the server and waits until the bus has released its name, so that the next
    // server can own it.
    void stop() {
        if (!m_process) return;
        m_process.reset();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (name_has_owner() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~NotificationServer() { stop(); }

private:
    bool name_has_owner() {
        g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (!bus) return false;
        g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
            g_variant_new("(s)", "org.freedesktop.Notifications"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1,
            nullptr, nullptr);
        gboolean owned = FALSE;
        if (reply) g_variant_get(reply, "(b)", &owned);
        return owned;
    }

    std::string call_for_text(const char* method, GVariant* args) {
        g_autoptr(GVariant) reply = call(method, args);
        if (!g_variant_is_of_type(reply, G_VARIANT_TYPE("(s)"))) return {};
        const gchar* text = nullptr;
        g_variant_get(reply, "(&s)", &text);
        return text;
    }

    GVariant* call(const char* method, GVariant* args) {
        g_autoptr(GError) error = nullptr;
        g_autoptr(GDBusConnection) bus =
            m_bus_address.empty()
                ? g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error)
                : g_dbus_connection_new_for_address_sync(
                      m_bus_address.c_str(),
                      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                      nullptr, nullptr, &error);
        if (!bus) throw std::runtime_error(error->message);
        g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
            "dev.revlane.test.NotificationServer", method, args, nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
            &error);
        if (!reply) throw std::runtime_error(error->message);
        return g_variant_ref(reply);
    }

    std::unique_ptr<Subprocess> m_process;
    std::string m_bus_address;
};

}  // namespace revlane::testing
