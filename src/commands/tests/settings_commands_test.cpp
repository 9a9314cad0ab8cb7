/*
 * Drives the settings commands through the full command registry and checks their three visible
 * effects: the answer, the events the app records and the settings file on disk. Every test builds
 * its own TestApp, so each starts from default settings with no file and shares nothing with the
 * others. The last test skips the call_command helper and dispatches from several threads at once,
 * to check that concurrent updates do not overwrite each other.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "call.hpp"
#include "commands/commands.hpp"

namespace revlane {
namespace {

using testing::call_command;

TEST(SettingsCommands, GetSettingsReturnsTheDefaultsWithoutWritingAFile) {
    testing::TestApp app;
    auto result = call_command(app, build_command_registry(), "get_settings");
    ASSERT_TRUE(result.ok);
    // Comparing the compact text rather than single fields also fixes the key names and their
    // order.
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
    // Reading the file back through Settings::parse shows that the change was saved in a form the
    // app can load again.
    EXPECT_EQ(Settings::parse(testing::read_file_text(app.settings_file()))->theme, Theme::Light);
}

TEST(SettingsCommands, OtherChangesSendSettingChangedBeforeTheChangeIsMade) {
    testing::TestApp app;
    // Starts empty, so the final comparison also fails if no event ever arrives.
    std::optional<std::uint32_t> interval_when_announced;
    // Must be installed before the call. It samples the settings at the moment of the
    // announcement: seeing the default 20 there, while the answer already carries 5, proves the
    // order.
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
    // True is already the default for autoUpdate, so this call changes no value, yet one event and
    // a written file are still expected.
    call_command(app, registry, "update_setting", {{"params", {{"autoUpdate", true}}}});
    EXPECT_EQ(app.events().size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(app.settings_file()));
}

// Several pages change different settings at the same moment, each page one change
// after another: every call is answered and every page's last change is in effect and
// in the file; none is lost to another's write.
TEST(SettingsCommands, ConcurrentChangesOfDifferentSettingsAreAllKept) {
    testing::TestApp app;
    const auto registry = build_command_registry();
    constexpr int kChangesPerSetting = 8;
    // Each setting's changes; the last one is the value it must end with.
    const std::vector<std::pair<std::string, std::vector<Json>>> changes = [] {
        std::vector<Json> intervals, themes, updates, rate_limits, monitors;
        // With eight rounds the last pass has i = 8, so the lists end on 108, dark, true, false
        // and true.
        for (int i = 1; i <= kChangesPerSetting; ++i) {
            intervals.push_back(100 + i);
            themes.push_back(i % 2 ? "light" : "dark");
            updates.push_back(i % 2 == 0);
            rate_limits.push_back(i % 2 == 1);
            monitors.push_back(i % 2 == 0);
        }
        return std::vector<std::pair<std::string, std::vector<Json>>>{{"monitorInterval", intervals},
                                                                      {"theme", themes},
                                                                      {"autoUpdate", updates},
                                                                      {"displayRateLimit", rate_limits},
                                                                      {"monitorPullRequests", monitors}};
    }();
    std::atomic<int> answered_ok{0};
    std::atomic<int> unanswered{0};
    std::vector<std::thread> pages;
    // The name and values are copied into each thread; everything else is captured by reference,
    // which holds only because the threads are joined before those locals go out of scope.
    for (const auto& [name, values] : changes)
        pages.emplace_back([&, name = name, values = values] {
            for (const Json& value : values) {
                // Shared with the reply callback, so an answer that comes after the wait below has
                // given up still finds a live promise.
                auto promise = std::make_shared<std::promise<bool>>();
                auto answer = promise->get_future();
                registry.dispatch(app.state(),
                                  CommandCall{"update_setting", {{"params", {{name, value}}}}, "Main",
                                              app.state().config.page_url("palette")},
                                  [promise](bool ok, std::string) { promise->set_value(ok); });
                // Waiting for each answer before sending the next change keeps one page's changes
                // in order, which is what makes its last value the expected one. The time limit
                // turns a lost reply into a failure instead of a hang.
                if (answer.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
                    ++unanswered;
                    return;
                }
                // A successful answer adds 1 and a failed one adds 0.
                answered_ok += answer.get();
            }
        });
    for (auto& page : pages) page.join();

    ASSERT_EQ(unanswered.load(), 0);
    // Five settings with eight changes each make 40 successful answers.
    EXPECT_EQ(answered_ok.load(), static_cast<int>(changes.size()) * kChangesPerSetting);
    // Starts from the defaults so that globalShortcut, which no page touches, is also checked to
    // be unchanged.
    Json expected = Json(Settings{});
    for (const auto& [name, values] : changes) expected[name] = values.back();
    EXPECT_EQ(to_compact(Json(app.state().settings->snapshot())), to_compact(expected));
    // Memory and file are compared separately, since a write based on an older snapshot could
    // leave the file behind while memory is right.
    auto in_file = Settings::parse(testing::read_file_text(app.settings_file()));
    ASSERT_TRUE(in_file);
    EXPECT_EQ(to_compact(Json(*in_file)), to_compact(expected));
    EXPECT_EQ(app.events().size(), changes.size() * kChangesPerSetting) << "one announcement per call";
}

}  // namespace
}  // namespace revlane
