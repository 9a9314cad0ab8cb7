#pragma once
// The six user preferences, their strict JSON form, and the one-setting change record.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "revlane/base/expected.hpp"
#include "revlane/base/json.hpp"

namespace revlane {

enum class Theme { System, Light, Dark };

std::string_view to_string(Theme theme);
expected<Theme, std::string> theme_from_json(const Json& value);

struct Settings {
    Theme theme = Theme::System;
    std::string global_shortcut = "cmd+G";
    bool auto_update = true;
    bool display_rate_limit = false;
    bool monitor_pull_requests = true;
    std::uint32_t monitor_interval = 20;

    bool operator==(const Settings&) const = default;

    Json to_json() const;
    // Strict: every key required, a repeated key is an error, other members are skipped.
    static expected<Settings, std::string> parse(std::string_view text);
    static expected<Settings, std::string> decode(const Json& value);
    // The file form: two-space indentation, keys in order, no trailing newline.
    std::string to_file_text() const;
};

void to_json(Json& out, const Settings& settings);

// A change of exactly one setting: one JSON member named after the setting.
struct SettingChanged {
    enum class Key { Theme, GlobalShortcut, AutoUpdate, DisplayRateLimit, MonitorPullRequests, MonitorInterval };
    Key key;
    std::variant<Theme, std::string, bool, std::uint32_t> value;

    static SettingChanged theme(Theme value) { return {Key::Theme, value}; }
    static SettingChanged monitor_interval(std::uint32_t value) { return {Key::MonitorInterval, value}; }

    std::string_view key_name() const;
    void apply_to(Settings& settings) const;
    Json to_json() const;
    static expected<SettingChanged, std::string> decode(const Json& value);
};

void to_json(Json& out, const SettingChanged& change);

}  // namespace revlane
