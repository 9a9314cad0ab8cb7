#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "call.hpp"
#include "commands/commands.hpp"

namespace revlane {
namespace {

using testing::call_command;

TEST(SettingsCommands, GetSettingsReturnsTheDefaultsWithoutWritingAFile) {
    testing::TestApp app;
    auto result = call_command(app, build_command_registry(), "get_settings");
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(to_compact(result.value),
              R"({"theme":"system","globalShortcut":"cmd+G","autoUpdate":true,"displayRateLimit":false,"monitorPullRequests":true,"monitorInterval":20})");
    EXPECT_FALSE(std::filesystem::exists(app.settings_file()));
}

TEST(SettingsCommands, AThemeChangeSendsOnlyThemeChanged) {
    testing::TestApp app;
    auto result = call_command(app, build_command_registry(), "update_setting", {{"params", {{"theme", "light"}}}});
    ASSERT_TRUE(result.ok) << result.value.dump();
    EXPECT_EQ(result.value["theme"], "light");
    auto events = app.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "ThemeChanged");
    EXPECT_EQ(events[0].payload, R"({"themeChanged":"light"})");
    EXPECT_EQ(Settings::parse(testing::read_file_text(app.settings_file()))->theme, Theme::Light);
}

TEST(SettingsCommands, OtherChangesSendSettingChangedBeforeTheChangeIsMade) {
    testing::TestApp app;
    std::optional<std::uint32_t> interval_when_announced;
    app.on_event([&](const testing::RecordedEvent&) {
        interval_when_announced = app.state().settings->snapshot().monitor_interval;
    });
    auto result = call_command(app, build_command_registry(), "update_setting", {{"params", {{"monitorInterval", 5}}}});
    ASSERT_TRUE(result.ok) << result.value.dump();
    EXPECT_EQ(to_compact(result.value),
              R"({"theme":"system","globalShortcut":"cmd+G","autoUpdate":true,"displayRateLimit":false,"monitorPullRequests":true,"monitorInterval":5})");
    auto events = app.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "SettingChanged");
    EXPECT_EQ(events[0].payload, R"({"settingChanged":{"monitorInterval":5}})");
    EXPECT_EQ(interval_when_announced, 20u);
}

TEST(SettingsCommands, TheSameValueStillAnnouncesAndWrites) {
    testing::TestApp app;
    auto registry = build_command_registry();
    call_command(app, registry, "update_setting", {{"params", {{"autoUpdate", true}}}});
    EXPECT_EQ(app.events().size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(app.settings_file()));
}

}  // namespace
}  // namespace revlane
