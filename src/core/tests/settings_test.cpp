/*
 * Checks the text form of the settings record, and of a change to one setting, against exact
 * values and error texts. Settings::parse takes raw text while SettingChanged::decode takes a Json
 * value that is already parsed, so malformed JSON is a matter for the first alone. Both give back
 * either a value or an error text, and the tables look for a fragment of that text. Round trips
 * tie reading to writing: the written file is parsed again, and a decoded change is turned back
 * into JSON. The tests share no mutable state, so their order is free.
 */
#include <gtest/gtest.h>

#include "core/settings.hpp"

namespace revlane {
namespace {

// The first five values differ from the defaults that HasTheExactLayout shows (system, cmd+G,
// true, false, true), so a member that parse left at its default would fail the comparison.
constexpr const char* kComplete =
    R"({"theme":"dark","globalShortcut":"ctrl+K","autoUpdate":false,"displayRateLimit":true,"monitorPullRequests":false,"monitorInterval":45})";

TEST(SettingsParse, ReadsACompleteRecord) {
    auto settings = Settings::parse(kComplete);
    ASSERT_TRUE(settings) << settings.error();
    // The initialiser goes by position. Moving the display_rate_limit field past a neighbouring
    // boolean would still compile, and shows up here because it is the true one between two false
    // ones.
    EXPECT_EQ(*settings, (Settings{Theme::Dark, "ctrl+K", false, true, false, 45}));
}

TEST(SettingsParse, RejectsWhatIsNotAFullRecord) {
    struct Case {
        const char* name;
        const char* text;
        const char* error;
    };
    // The object cases up to "boolean as text" are full records with a single fault, so the
    // expected error can have one cause only. 4294967296 is 2^32, one more than a u32 holds. The
    // invalid UTF-8 record also lacks fields, but the text has to parse before fields are looked
    // for.
    const Case cases[] = {
        {"missing key", R"({"theme":"dark","globalShortcut":"cmd+G","autoUpdate":true,"monitorPullRequests":true,"monitorInterval":20})",
         "missing field `displayRateLimit`"},
        {"repeated key", R"({"theme":"dark","theme":"light","globalShortcut":"cmd+G","autoUpdate":true,"displayRateLimit":false,"monitorPullRequests":true,"monitorInterval":20})",
         "duplicate field `theme`"},
        {"bad theme", R"({"theme":"blue","globalShortcut":"cmd+G","autoUpdate":true,"displayRateLimit":false,"monitorPullRequests":true,"monitorInterval":20})",
         "unknown variant `blue`, expected one of `system`, `light`, `dark`"},
        {"theme in another case", R"({"theme":"Dark","globalShortcut":"cmd+G","autoUpdate":true,"displayRateLimit":false,"monitorPullRequests":true,"monitorInterval":20})",
         "unknown variant `Dark`"},
        {"negative interval", R"({"theme":"dark","globalShortcut":"cmd+G","autoUpdate":true,"displayRateLimit":false,"monitorPullRequests":true,"monitorInterval":-1})",
         "expected u32"},
        {"oversized interval", R"({"theme":"dark","globalShortcut":"cmd+G","autoUpdate":true,"displayRateLimit":false,"monitorPullRequests":true,"monitorInterval":4294967296})",
         "expected u32"},
        {"fractional interval", R"({"theme":"dark","globalShortcut":"cmd+G","autoUpdate":true,"displayRateLimit":false,"monitorPullRequests":true,"monitorInterval":2.5})",
         "expected u32"},
        {"boolean as text", R"({"theme":"dark","globalShortcut":"cmd+G","autoUpdate":"yes","displayRateLimit":false,"monitorPullRequests":true,"monitorInterval":20})",
         "invalid type: string \"yes\", expected a boolean"},
        {"not an object", R"(["dark"])", "expected struct Settings"},
        {"truncated", R"({"theme":"dark",)", "parse error"},
        {"invalid UTF-8", "{\"theme\":\"dark\",\"globalShortcut\":\"\xff\"}", "parse error"},
        {"empty file", "", "parse error"},
    };
    for (const auto& c : cases) {
        auto settings = Settings::parse(c.text);
        // Fatal, because error() on the next line has a meaning only when parsing failed.
        ASSERT_FALSE(settings) << c.name;
        EXPECT_NE(settings.error().find(c.error), std::string::npos) << c.name << ": " << settings.error();
    }
}

// The unknown member holds an object, so skipping has to cover a nested value and not just a
// scalar.
TEST(SettingsParse, SkipsMembersThatAreNotSettings) {
    auto settings = Settings::parse(
        R"({"theme":"light","globalShortcut":"cmd+G","autoUpdate":true,"displayRateLimit":false,"monitorPullRequests":true,"monitorInterval":20,"windowPosition":{"x":1}})");
    ASSERT_TRUE(settings) << settings.error();
    EXPECT_EQ(settings->theme, Theme::Light);
}

// Apart from the interval, the expected text consists of defaults, so changing a default breaks
// this test as much as changing the key order, the two-space indent or the missing final newline.
TEST(SettingsFile, HasTheExactLayout) {
    Settings settings;
    settings.monitor_interval = 30;
    EXPECT_EQ(settings.to_file_text(),
              "{\n"
              "  \"theme\": \"system\",\n"
              "  \"globalShortcut\": \"cmd+G\",\n"
              "  \"autoUpdate\": true,\n"
              "  \"displayRateLimit\": false,\n"
              "  \"monitorPullRequests\": true,\n"
              "  \"monitorInterval\": 30\n"
              "}");
    // What is written reads back as the same record.
    EXPECT_EQ(Settings::parse(settings.to_file_text()).value(), settings);
}

TEST(SettingChanged, DecodesExactlyOneKnownSetting) {
    struct Case {
        const char* json;
        const char* error;  // nullptr: decodes
    };
    // A change is an object with exactly one key: none and two give the same error, while a bare
    // string or null is told apart by its type. An unknown key and an unknown theme both read as
    // an unknown variant.
    const Case cases[] = {
        {R"({"monitorInterval":30})", nullptr},
        {R"({"theme":"light"})", nullptr},
        {R"({"globalShortcut":"shift+cmd+P"})", nullptr},
        {R"({"monitorInterval":30,"theme":"dark"})", "invalid type: map, expected map with a single key"},
        {R"({})", "invalid type: map, expected map with a single key"},
        {R"({"windowPosition":3})", "unknown variant `windowPosition`"},
        {R"({"theme":"purple"})", "unknown variant `purple`"},
        {R"({"monitorInterval":-5})", "invalid value: integer `-5`, expected u32"},
        {R"({"autoUpdate":"true"})", "expected a boolean"},
        {R"("theme")", "invalid type: unit variant"},
        {R"(null)", "invalid type: null"},
    };
    for (const auto& c : cases) {
        auto change = SettingChanged::decode(Json::parse(c.json));
        if (!c.error) {
            ASSERT_TRUE(change) << c.json << ": " << change.error();
            // Compared as Json values, so spacing in the table's text does not matter.
            EXPECT_EQ(change->to_json(), Json::parse(c.json));
        } else {
            ASSERT_FALSE(change) << c.json;
            EXPECT_NE(change.error().find(c.error), std::string::npos) << c.json << ": " << change.error();
        }
    }
}

TEST(SettingChanged, AppliesOnlyItsOwnSetting) {
    Settings settings;
    SettingChanged::decode(Json::parse(R"({"displayRateLimit":true})"))->apply_to(settings);
    Settings expected;
    expected.display_rate_limit = true;
    EXPECT_EQ(settings, expected);
}

}  // namespace
}  // namespace revlane
