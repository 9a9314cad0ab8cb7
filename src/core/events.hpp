#pragma once
// News the backend pushes to every window: a named event with a one-member payload.
#include <atomic>
#include <optional>
#include <string>
#include <variant>

#include "revlane/base/expected.hpp"
#include "revlane/base/json.hpp"
#include "settings.hpp"

namespace revlane {

// The outcome of a sign-in (`ok` true: another account from now on), and the end of
// one: `ok` false with no message when the token was deleted. Every window drops what
// it holds of the account before.
struct AuthMessage {
    std::optional<std::string> msg;
    bool ok = false;
};
void to_json(Json& out, const AuthMessage& message);

// A release that was installed and becomes active after a restart.
struct UpdateInstalled {
    std::optional<std::string> body;
    std::string current_version;
    std::string version;
    std::optional<std::string> date;
};
void to_json(Json& out, const UpdateInstalled& update);

using AppEvent = std::variant<AuthMessage, Theme, SettingChanged, UpdateInstalled>;

std::string_view event_name(const AppEvent& event);
// The payload object with its single member, e.g. {"themeChanged":"dark"}.
Json event_payload(const AppEvent& event);

// Where events go: the window shell delivers them to every window, hidden ones included.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual expected<void, std::string> broadcast(std::string_view name, const std::string& payload_json) = 0;
};

class EventEmitter {
public:
    void attach(EventSink* sink) { m_sink.store(sink); }
    // Any thread; takes no lock of the application. Failures are logged, never returned.
    void emit(const AppEvent& event) const;

private:
    std::atomic<EventSink*> m_sink{nullptr};
};

}  // namespace revlane
