/*
 * Turns an event into a name and a compact JSON payload and hands both to the attached sink.
 * emit() obtains the two through separate visitors over the same variant, so an event type needs
 * an entry in both. The sink pointer is the only shared state; it is atomic and not owned, so the
 * sink must stay alive while events can be emitted.
 */
#include "events.hpp"

#include "revlane/base/log.hpp"

namespace revlane {

namespace {
// An absent value becomes an explicit null, so the member is present in the object either way.
Json nullable(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }
}  // namespace

void to_json(Json& out, const AuthMessage& message) {
    out = Json::object();
    out["msg"] = nullable(message.msg);
    out["ok"] = message.ok;
}

void to_json(Json& out, const UpdateInstalled& update) {
    out = Json::object();
    out["body"] = nullable(update.body);
    out["current_version"] = update.current_version;
    out["version"] = update.version;
    out["date"] = nullable(update.date);
}

std::string_view event_name(const AppEvent& event) {
    // There is no catch-all overload: a new alternative of AppEvent does not compile until it is
    // named here.
    struct Names {
        std::string_view operator()(const AuthMessage&) const { return "AuthMessage"; }
        std::string_view operator()(Theme) const { return "ThemeChanged"; }
        std::string_view operator()(const SettingChanged&) const { return "SettingChanged"; }
        std::string_view operator()(const UpdateInstalled&) const { return "UpdateInstalled"; }
    };
    return std::visit(Names{}, event);
}

Json event_payload(const AppEvent& event) {
    struct Payloads {
        Json operator()(const AuthMessage& m) const { return {{"authMessage", m}}; }
        Json operator()(Theme t) const { return {{"themeChanged", to_string(t)}}; }
        Json operator()(const SettingChanged& c) const { return {{"settingChanged", c.to_json()}}; }
        Json operator()(const UpdateInstalled& u) const { return {{"updateInstalled", u}}; }
    };
    return std::visit(Payloads{}, event);
}

void EventEmitter::emit(const AppEvent& event) const {
    // Loaded once, so the null test and the call use the same pointer even if attach() runs in
    // between.
    EventSink* sink = m_sink.load();
    auto sent = sink ? sink->broadcast(event_name(event), to_compact(event_payload(event)))
                     : expected<void, std::string>(unexpected(std::string("no window shell is running")));
    if (!sent) log::get(log::app_state)->error("failed to emit event: {}", sent.error());
}

}  // namespace revlane
