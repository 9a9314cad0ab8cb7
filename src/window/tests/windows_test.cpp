/*
 * Checks what the windows are given at creation and which of them the app brings forward. The
 * startup script is tested as text, first straight from its builder and then through a whole app
 * whose environment was set beforehand. The rest follows run_setup_step, show_app and
 * show_and_focus on an in-memory shell, with and without a token, and reads the result from the
 * shell's window list.
 */
#include <gtest/gtest.h>

#include <optional>

#include "core/settings.hpp"
#include "test_app.hpp"
#include "window/windows.hpp"

namespace revlane {
namespace {

// A copy of the window: the shell hands out its windows as a temporary list, so a
// pointer into that list would dangle once the statement that asked for it ends.
std::optional<MemoryShell::Window> find(const std::vector<MemoryShell::Window>& windows, const std::string& label) {
    // The first window with the label wins; none gives nullopt.
    for (const auto& w : windows)
        if (w.options.label == label) return w;
    return std::nullopt;
}

TEST(StartupScript, InsertsSettingsAsJsonText) {
    Settings settings;
    // Not a shortcut that would parse, which does not matter here: the script carries the stored
    // text as it is, and the quote is there to test the escaping.
    settings.global_shortcut = R"(ctrl+")";
    auto script = build_startup_script("palette", "0.0.1", settings);
    // The quote must arrive as \" inside the JSON string. Comparing the whole text also pins the
    // key order and the closing indentation, after which startup_script_for appends its own lines.
    EXPECT_EQ(script,
              "\n        globalThis.currentView = \"palette\";\n        globalThis.appVersion = \"0.0.1\";\n"
              "        globalThis.settings = {\"theme\":\"system\",\"globalShortcut\":\"ctrl+\\\"\",\"autoUpdate\":true,"
              "\"displayRateLimit\":false,\"monitorPullRequests\":true,\"monitorInterval\":20};\n        ");
}

TEST(StartupScript, TellsThePageTheWebSiteAsAJsonString) {
    struct Case {
        const char* configured;
        const char* line;
    };
    // In turn: the default when the variable is unset, a trailing slash that is dropped, and a
    // quote that is escaped while the rest of the text stays as it is.
    const Case cases[] = {
        {nullptr, "globalThis.webUrl = \"https://github.com\";"},
        {"https://github.example.com/", "globalThis.webUrl = \"https://github.example.com\";"},
        {"https://x.example/\"</script>", "globalThis.webUrl = \"https://x.example/\\\"</script>\";"},
    };
    for (const auto& c : cases) {
        // The environment has to be ready before the TestApp below is built. Unsetting matters
        // too, since a value from the previous row or from the caller's shell would hide the
        // default.
        if (c.configured)
            ::setenv("REVLANE_WEB_URL", c.configured, 1);
        else
            ::unsetenv("REVLANE_WEB_URL");
        testing::TestApp app;
        ASSERT_TRUE(run_setup_step(app.state()));
        // Copies the script, because the list it comes from is a temporary.
        const std::string script = app.shell().windows()[0].options.init_script;
        EXPECT_NE(script.find(c.line), std::string::npos) << script;
        // The three globals of every page come first, unchanged.
        EXPECT_TRUE(script.starts_with("\n        globalThis.currentView = \"setup\";")) << script;
    }
    ::unsetenv("REVLANE_WEB_URL");
}

TEST(StartupScript, TellsThePageWhetherTheBuildHasAnOAuthApplication) {
    struct Case {
        const char* client_id;
        const char* line;
    };
    // The page learns just whether an id is configured; the id itself is not looked for in the
    // script.
    const Case cases[] = {
        {nullptr, "globalThis.browserSignIn = false;"},
        {"Iv1.0123456789abcdef", "globalThis.browserSignIn = true;"},
    };
    for (const auto& c : cases) {
        // Set before the app is built, as the answer depends on the app's own configuration.
        if (c.client_id)
            ::setenv("REVLANE_OAUTH_CLIENT_ID", c.client_id, 1);
        else
            ::unsetenv("REVLANE_OAUTH_CLIENT_ID");
        testing::TestApp app;
        ASSERT_TRUE(run_setup_step(app.state()));
        const std::string script = app.shell().windows()[0].options.init_script;
        EXPECT_NE(script.find(c.line), std::string::npos) << script;
    }
    ::unsetenv("REVLANE_OAUTH_CLIENT_ID");
}

// The two blocks differ only in the token given to the app: none leads to "Setup", one leads to
// "Main", and in both cases it is the sole window.
TEST(SetupStep, PicksTheFirstWindowFromWhetherATokenIsHeld) {
    {
        testing::TestApp app;
        ASSERT_TRUE(run_setup_step(app.state()));
        auto windows = app.shell().windows();
        ASSERT_EQ(windows.size(), 1u);
        EXPECT_EQ(windows[0].options.label, "Setup");
        EXPECT_EQ(windows[0].options.title, "Welcome to Revlane");
        EXPECT_EQ(windows[0].options.kind, WindowKind::Plain);
        // The setup step creates the window but does not show it.
        EXPECT_FALSE(windows[0].visible);
        EXPECT_NE(windows[0].options.init_script.find("globalThis.currentView = \"setup\""), std::string::npos);
    }
    {
        testing::TestApp app("ghp_stored");
        ASSERT_TRUE(run_setup_step(app.state()));
        auto windows = app.shell().windows();
        ASSERT_EQ(windows.size(), 1u);
        EXPECT_EQ(windows[0].options.label, "Main");
        EXPECT_EQ(windows[0].options.kind, WindowKind::Palette);
        EXPECT_EQ(windows[0].options.page_path, "palette");
        EXPECT_FALSE(windows[0].visible);
    }
}

TEST(ShowApp, ShowsAndFocusesAndNeverToggles) {
    testing::TestApp app("ghp_stored");
    ASSERT_TRUE(run_setup_step(app.state()));
    // The first round finds the palette hidden and shows it. The second finds it visible, so
    // show_and_focus skips the show and only focuses; a toggle would hide it here.
    for (int press = 0; press < 2; ++press) {
        ASSERT_TRUE(show_app(app.state()));
        auto palette = find(app.shell().windows(), "Main");
        ASSERT_TRUE(palette);
        EXPECT_TRUE(palette->visible) << "press " << press;
        EXPECT_TRUE(palette->focused) << "press " << press;
    }
}

TEST(ShowApp, PrefersTheSetupWindowWhileSignedOutAndCreatesThePaletteOtherwise) {
    testing::TestApp signed_out;
    ASSERT_TRUE(run_setup_step(signed_out.state()));
    ASSERT_TRUE(show_app(signed_out.state()));
    // value() throws when the window is missing, so the test fails instead of reading an empty
    // optional.
    EXPECT_TRUE(find(signed_out.shell().windows(), "Setup").value().visible);
    EXPECT_FALSE(find(signed_out.shell().windows(), "Main"));

    // Once a token is held, "show app" creates the palette that did not exist yet.
    signed_out.state().github->set_token("ghp_new");
    ASSERT_TRUE(show_app(signed_out.state()));
    // The setup window was never closed; with a token held, show_app passes it over.
    auto palette = find(signed_out.shell().windows(), "Main");
    ASSERT_TRUE(palette);
    EXPECT_TRUE(palette->visible);
}

TEST(ShowAndFocus, ReportsAMissingWindowWithItsLabel) {
    testing::TestApp app;
    // No setup step has run, so the shell has no windows at all.
    auto shown = show_and_focus(app.state(), "Settings");
    ASSERT_FALSE(shown);
    // show_and_focus asks for the visibility first, so a missing window shows up as this kind and
    // not as NotFound.
    EXPECT_EQ(shown.error().kind, WindowError::Kind::VisibilityCheckFailed);
    // rfind with position 0 is a prefix test; what follows the prefix is the shell's own error
    // text.
    EXPECT_EQ(shown.error().text().rfind("unable to check window 'Settings' visibility. ", 0), 0u) << shown.error().text();
}

}  // namespace
}  // namespace revlane
