/*
 * Converts settings, and single changes to them, between C++ values and JSON. Whole settings go
 * through Settings::decode(), which requires every field, while a change is an object with one
 * member whose name selects the setting and the type of its value. Decoding reports the first
 * problem as text and returns no partial result. The names in kKeys, the branches of
 * SettingChanged::decode() and the fields of Settings must agree, so a new setting has to be added
 * to all of them.
 */
#include "settings.hpp"

#include <array>

#include "revlane/base/decode.hpp"

namespace revlane {
namespace {

// The order must match the enumerators of SettingChanged::Key, because key_name() uses the
// enumerator's value as an index.
constexpr std::array<std::string_view, 6> kKeys = {"theme",           "globalShortcut",      "autoUpdate",
                                                   "displayRateLimit", "monitorPullRequests", "monitorInterval"};

// Builds the list for error messages: names "theme" and "autoUpdate" give "`theme`, `autoUpdate`".
std::string one_of(const auto& names) {
    std::string out;
    for (std::string_view name : names) {
        if (!out.empty()) out += ", ";
        out += "`" + std::string(name) + "`";
    }
    return out;
}

}  // namespace

std::string_view to_string(Theme theme) {
    switch (theme) {
        case Theme::System: return "system";
        case Theme::Light: return "light";
        case Theme::Dark: return "dark";
    }
    // Reached only for a value outside the enumerators; the switch has no default, so a compiler
    // can warn about an unhandled theme.
    return "system";
}

expected<Theme, std::string> theme_from_json(const Json& value) {
    if (!value.is_string()) return unexpected(invalid_type(value, "a theme name"));
    const auto& text = value.get_ref<const std::string&>();
    // Comparing with to_string() keeps reading and writing in step. The match is exact, so "Dark"
    // is refused.
    for (Theme theme : {Theme::System, Theme::Light, Theme::Dark})
        if (text == to_string(theme)) return theme;
    return unexpected("unknown variant `" + text + "`, expected one of `system`, `light`, `dark`");
}

Json Settings::to_json() const {
    Json out = Json::object();
    out["theme"] = to_string(theme);
    out["globalShortcut"] = global_shortcut;
    out["autoUpdate"] = auto_update;
    out["displayRateLimit"] = display_rate_limit;
    out["monitorPullRequests"] = monitor_pull_requests;
    out["monitorInterval"] = monitor_interval;
    return out;
}

void to_json(Json& out, const Settings& settings) { out = settings.to_json(); }

// Indents by two spaces and leaves non-ASCII text unescaped. The replace handler substitutes
// invalid UTF-8, for example in the shortcut, where the default handler would throw.
std::string Settings::to_file_text() const { return to_json().dump(2, ' ', false, Json::error_handler_t::replace); }

// Members that are not looked up are ignored, so a file with extra entries still decodes; a
// missing one is an error.
expected<Settings, std::string> Settings::decode(const Json& value) {
    if (!value.is_object()) return unexpected(invalid_type(value, "struct Settings"));
    Settings out;
    // Looks up one member, decodes it and assigns the target only on success. A decoder's own
    // error is passed on without the key.
    auto field = [&](std::string_view key, auto& target, auto decoder) -> expected<void, std::string> {
        auto it = value.find(key);
        if (it == value.end()) return unexpected("missing field `" + std::string(key) + "`");
        auto decoded = decoder(*it);
        if (!decoded) return unexpected(decoded.error());
        target = std::move(*decoded);
        return {};
    };
    // All six calls run, left to right, while the list is built; the loop then picks the first
    // error. With `theme` missing and `monitorInterval` malformed, the message is about `theme`.
    for (auto step : {field("theme", out.theme, theme_from_json),
                      field("globalShortcut", out.global_shortcut, Decode<std::string>::from),
                      field("autoUpdate", out.auto_update, Decode<bool>::from),
                      field("displayRateLimit", out.display_rate_limit, Decode<bool>::from),
                      field("monitorPullRequests", out.monitor_pull_requests, Decode<bool>::from),
                      field("monitorInterval", out.monitor_interval, Decode<std::uint32_t>::from)})
        if (!step) return unexpected(step.error());
    return out;
}

expected<Settings, std::string> Settings::parse(std::string_view text) {
    // A parse error skips decode() and is returned as it is.
    return parse_json_strict(text).and_then(Settings::decode);
}

std::string_view SettingChanged::key_name() const { return kKeys[static_cast<std::size_t>(key)]; }

// The variant must hold the type that belongs to `key`, as decode() ensures for the changes it
// builds; otherwise std::get throws std::bad_variant_access. The other settings are left alone.
void SettingChanged::apply_to(Settings& settings) const {
    switch (key) {
        case Key::Theme: settings.theme = std::get<Theme>(value); break;
        case Key::GlobalShortcut: settings.global_shortcut = std::get<std::string>(value); break;
        case Key::AutoUpdate: settings.auto_update = std::get<bool>(value); break;
        case Key::DisplayRateLimit: settings.display_rate_limit = std::get<bool>(value); break;
        case Key::MonitorPullRequests: settings.monitor_pull_requests = std::get<bool>(value); break;
        case Key::MonitorInterval: settings.monitor_interval = std::get<std::uint32_t>(value); break;
    }
}

Json SettingChanged::to_json() const {
    Json out = Json::object();
    std::string name(key_name());
    std::visit(
        [&](const auto& v) {
            // A theme is written by name, such as {"theme":"dark"}; the other types convert to
            // JSON directly. The choice is made at compile time for each alternative.
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, Theme>)
                out[name] = to_string(v);
            else
                out[name] = v;
        },
        value);
    return out;
}

void to_json(Json& out, const SettingChanged& change) { out = change.to_json(); }

expected<SettingChanged, std::string> SettingChanged::decode(const Json& value) {
    if (value.is_string()) {
        // A bare name is how a unit variant would be written; every setting carries a value.
        const auto& name = value.get_ref<const std::string&>();
        // A known name without a value gets a different message from an unknown name.
        for (auto key : kKeys)
            if (name == key) return unexpected(std::string("invalid type: unit variant, expected newtype variant"));
        return unexpected("unknown variant `" + name + "`, expected one of " + one_of(kKeys));
    }
    // An empty object and one with two members are both refused, so a change concerns exactly one
    // setting.
    if (!value.is_object() || value.size() != 1)
        return unexpected(invalid_type(value, "map with a single key"));
    // The only member, read through the object's own iterator: a binding to
    // `*items().begin()` would outlive the temporary it refers to.
    const auto only = value.begin();
    const std::string& name = only.key();
    const Json& member = only.value();
    // The decoded type decides which variant alternative is stored, so each call below must pair
    // its key with the type that apply_to() reads for it.
    auto make = [&](Key key, auto decoded) -> expected<SettingChanged, std::string> {
        if (!decoded) return unexpected(decoded.error());
        return SettingChanged{key, *decoded};
    };
    if (name == "theme") return make(Key::Theme, theme_from_json(member));
    // The qualification is needed: inside this member function a plain `decode` would find
    // SettingChanged::decode.
    if (name == "globalShortcut") return make(Key::GlobalShortcut, revlane::decode<std::string>(member));
    if (name == "autoUpdate") return make(Key::AutoUpdate, revlane::decode<bool>(member));
    if (name == "displayRateLimit") return make(Key::DisplayRateLimit, revlane::decode<bool>(member));
    if (name == "monitorPullRequests") return make(Key::MonitorPullRequests, revlane::decode<bool>(member));
    // The explicit std::uint32_t matters, as apply_to() asks the variant for exactly that type.
    if (name == "monitorInterval") return make(Key::MonitorInterval, revlane::decode<std::uint32_t>(member));
    // Reached when the single member has an unknown name, for example {"colour":1}; its value is
    // not examined.
    return unexpected("unknown variant `" + name + "`, expected one of " + one_of(kKeys));
}

}  // namespace revlane
