/*
 * Drives the tray menu against an in-memory shell and tray. The fixture tests start the
 * application with or without a token, run the setup step, create the tray and then choose entries
 * by id. Results are read back from the shell's window list, the captured standard output and a
 * counter passed as the quit function. The creation failure is tested without the fixture, whose
 * start() asserts that the tray was created.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/tray_menu.hpp"
#include "log_capture.hpp"
#include "test_app.hpp"
#include "window/windows.hpp"

namespace revlane {
namespace {

class TrayMenu : public ::testing::Test {
protected:
    // The setup step comes first, so the first window (Main with a token, Setup without) already
    // exists when an entry is chosen. Calling it again in the same test replaces the application.
    void start(std::optional<std::string> token) {
        app = std::make_unique<testing::TestApp>(std::move(token));
        resources = app->home() / "resources";
        std::filesystem::create_directories(resources / "icons");
        // create_tray itself checks only that the path is a regular file, so these few bytes are
        // enough for MemoryTray.
        std::ofstream(resources / "icons" / "tray.png") << "png";
        ASSERT_TRUE(run_setup_step(app->state()));
        ASSERT_TRUE(create_tray(app->state(), tray, resources, [this] { ++quits; }));
    }
    int count(const std::string& label) {
        int n = 0;
        for (const auto& w : app->shell().windows()) n += w.options.label == label;
        return n;
    }
    // The pointer refers into the `windows` member, which the next call overwrites, so use it
    // before calling again. Null means no window has that label.
    const MemoryShell::Window* window(const std::string& label) {
        windows = app->shell().windows();
        for (const auto& w : windows)
            if (w.options.label == label) return &w;
        return nullptr;
    }

    std::unique_ptr<testing::TestApp> app;
    std::filesystem::path resources;
    MemoryTray tray;
    int quits = 0;
    std::vector<MemoryShell::Window> windows;
};

TEST_F(TrayMenu, HasTheImageAndTheFourEntries) {
    start("ghp_stored");
    EXPECT_EQ(tray.image(), resources / "icons" / "tray.png");
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& item : tray.menu()) entries.emplace_back(item.id, item.label);
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::string>>{
                           {"show", "Show Revlane"}, {"", ""}, {"settings", "Settings"}, {"quit", "Quit Revlane"}}));
}

TEST_F(TrayMenu, ShowBringsUpThePaletteOrWhileSignedOutTheSetupWindow) {
    start("ghp_stored");
    tray.choose("show");
    EXPECT_TRUE(window("Main")->visible);
    EXPECT_TRUE(window("Main")->focused);

    start(std::nullopt);
    tray.choose("show");
    EXPECT_TRUE(window("Setup")->visible);
    EXPECT_EQ(window("Main"), nullptr) << "show app created a palette while signed out";
}

TEST_F(TrayMenu, SettingsTwiceOpensOneWindowAndBringsItForward) {
    start("ghp_stored");
    tray.choose("settings");
    ASSERT_EQ(count("Settings"), 1);
    EXPECT_EQ(window("Settings")->options.title, "Settings");
    EXPECT_EQ(window("Settings")->options.width, 715);
    EXPECT_FALSE(window("Settings")->visible) << "the settings page shows its window once drawn";
    // The label now exists, so open_settings takes its show-and-focus branch instead of creating a
    // second window.
    tray.choose("settings");
    EXPECT_EQ(count("Settings"), 1);
    EXPECT_TRUE(window("Settings")->visible);
    EXPECT_TRUE(window("Settings")->focused);
    // Closed and chosen again: a new one.
    app->shell().close("Settings");
    tray.choose("settings");
    EXPECT_EQ(count("Settings"), 1);
}

TEST_F(TrayMenu, QuitQuitsAndAnUnknownEntryIsOnlyReported) {
    start("ghp_stored");
    ::testing::internal::CaptureStdout();
    tray.choose("nonsense");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "menu item \"nonsense\" not handled\n");
    EXPECT_EQ(quits, 0);
    tray.choose("quit");
    EXPECT_EQ(quits, 1);
}

TEST(TrayCreation, AMissingImageStopsTheStartUp) {
    testing::TestApp app;
    MemoryTray tray;
    // The directory does not exist, so create_tray returns before it reaches tray.create, which is
    // why the menu stays empty.
    auto created = create_tray(app.state(), tray, app.home() / "nowhere", [] {});
    ASSERT_FALSE(created);
    EXPECT_NE(created.error().find("icons/tray.png"), std::string::npos) << created.error();
    EXPECT_TRUE(tray.menu().empty());
}

}  // namespace
}  // namespace revlane
