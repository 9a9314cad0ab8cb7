/*
 * Runs the global shortcut from stored text to visible palette against a test app with in-memory
 * shell, hotkeys and settings. With a token held, run_setup_step creates the palette, and that
 * creation registers the stored combination; a fired press then travels through the handler to
 * show_app. The replace_global_shortcut command is the other way in: it moves the registration and
 * writes the settings file. The tests read three places that can disagree, namely the registered
 * list, the settings in memory and the file on disk.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "call.hpp"
#include "commands/commands.hpp"
#include "log_capture.hpp"
#include "recording_notifier.hpp"
#include "test_app.hpp"
#include "window/windows.hpp"

namespace revlane {
namespace {

using testing::call_command;

// Dereferences the parse result unchecked, so pass only texts that are known to parse.
Shortcut parsed(const char* text) { return *Shortcut::parse(text); }

// Null when no window is labelled "Main". Most callers dereference the result at once, so they
// rely on a setup step that has already created the palette.
const MemoryShell::Window* palette(testing::TestApp& app) {
    static thread_local std::vector<MemoryShell::Window> windows;
    // The list is copied afresh on each call, so the flags read are the current ones. That also
    // ends the life of pointers from earlier calls: ask again after an action instead of keeping
    // the pointer.
    windows = app.shell().windows();
    for (const auto& w : windows)
        if (w.options.label == "Main") return &w;
    return nullptr;
}

void store_settings(testing::TestApp& app, const std::string& shortcut) {
    // Palette creation reads the shortcut from the in-memory settings.
    app.state().settings->replace_global_shortcut(shortcut);
}

TEST(GlobalShortcut, ThePressShowsThePaletteAndTheReleaseDoesNothing) {
    // A held token makes the setup step create the palette, and creating it is what registers the
    // shortcut.
    testing::TestApp app("ghp_stored");
    ASSERT_TRUE(run_setup_step(app.state()));
    // An assertion rather than an expectation, because the next line indexes element 0.
    ASSERT_EQ(app.hotkeys().registered().size(), 1u);
    EXPECT_EQ(app.hotkeys().registered()[0], Shortcut::fallback());
    ASSERT_FALSE(palette(app)->visible);

    // on_global_shortcut returns at once for anything but Pressed, so a release must leave the
    // hidden window hidden.
    app.hotkeys().fire(parsed("cmd+G"), HotkeyState::Released);
    EXPECT_FALSE(palette(app)->visible) << "a release showed the palette";
    app.hotkeys().fire(parsed("cmd+G"), HotkeyState::Pressed);
    EXPECT_TRUE(palette(app)->visible);
    EXPECT_TRUE(palette(app)->focused);
    // A release after a show hides nothing either.
    app.hotkeys().fire(parsed("cmd+G"), HotkeyState::Released);
    EXPECT_TRUE(palette(app)->visible);
}

TEST(GlobalShortcut, AStoredTextThatDoesNotParseRegistersCommandG) {
    testing::TestApp app("ghp_stored");
    // "cmd+" splits into "cmd" and an empty part, so parsing fails and stored_shortcut falls back
    // to cmd+G.
    store_settings(app, "cmd+");
    // Has to exist before the setup step, since the message is logged while that step creates the
    // palette.
    testing::LogCapture log;
    ASSERT_TRUE(run_setup_step(app.state()));
    EXPECT_TRUE(log.contains(R"(failed to parse shortcut, using default one: "cmd+" has an empty part)"));
    EXPECT_EQ(app.hotkeys().registered(), std::vector<Shortcut>{Shortcut::fallback()});
    // The fallback is used for the registration alone and is not written back over what the user
    // stored.
    EXPECT_EQ(app.state().settings->snapshot().global_shortcut, "cmd+") << "the stored text was changed";

    // A later replacement fails on the stored text; the fallback stays, the new text is kept.
    auto replaced = call_command(app, build_command_registry(), "replace_global_shortcut", {{"params", "shift+cmd+K"}});
    ASSERT_FALSE(replaced.ok);
    // The text named is "cmd+", the one stored before the call, and not the valid "shift+cmd+K"
    // that was sent.
    EXPECT_EQ(replaced.value, R"(invalid shortcut: "cmd+" has an empty part)");
    EXPECT_EQ(app.hotkeys().registered(), std::vector<Shortcut>{Shortcut::fallback()});
    EXPECT_EQ(app.state().settings->snapshot().global_shortcut, "shift+cmd+K");
}

TEST(GlobalShortcut, NothingIsRegisteredWhileSignedOut) {
    // Without a token the setup step opens the setup window, so no palette exists and nothing asks
    // for a registration.
    testing::TestApp app;
    ASSERT_TRUE(run_setup_step(app.state()));
    EXPECT_TRUE(app.hotkeys().registered().empty());
    // The hotkey handler is installed on the first registration, so it is still absent here.
    EXPECT_FALSE(app.hotkeys().installed());
    // Replacing it then only changes the text; the palette's creation registers it.
    auto replaced = call_command(app, build_command_registry(), "replace_global_shortcut", {{"params", "alt+F2"}});
    ASSERT_TRUE(replaced.ok) << replaced.value;
    EXPECT_TRUE(app.hotkeys().registered().empty());
    // A fresh store loaded from the directory shows what reached the disk, which the settings in
    // memory could not prove.
    EXPECT_EQ(SettingsStore::load(app.settings_file().parent_path())->snapshot().global_shortcut, "alt+F2");
    // Finds no palette and creates one, which parses the stored "alt+F2" and registers it.
    after_sign_in(app.state());
    EXPECT_EQ(app.hotkeys().registered(), std::vector<Shortcut>{parsed("alt+F2")});
}

TEST(GlobalShortcut, ACombinationAnotherProgramHoldsStopsNothingAndTheUserIsToldOnce) {
    testing::TestApp app("ghp_stored");
    auto notifier = std::make_unique<testing::RecordingNotifier>();
    // The state takes ownership on the next line; this raw pointer stays usable as long as the
    // notifier is not replaced.
    auto* sent = notifier.get();
    app.state().notifier = std::move(notifier);
    // Must precede the setup step, which is where the registration is attempted.
    app.hotkeys().take_by_another_program(parsed("cmd+G"));
    // The part up to the colon comes from WindowError::text(); the rest is the error the hotkeys
    // answered with. Log, notification and page all carry this same string.
    const std::string refusal = "unable to register global shortcut: cmd+G is already taken by another application";
    testing::LogCapture log;

    ASSERT_TRUE(run_setup_step(app.state())) << "the start stopped";
    EXPECT_TRUE(log.contains(refusal));
    ASSERT_EQ(sent->sent().size(), 1u);
    EXPECT_EQ(sent->sent()[0].title, "Revlane");
    EXPECT_EQ(sent->sent()[0].body, refusal);
    // startup_script_for adds shortcutError for as long as a refusal is recorded, whichever view
    // is asked for.
    auto settings_script = startup_script_for(app.state(), "settings");
    ASSERT_TRUE(settings_script);
    EXPECT_NE(settings_script->find("globalThis.shortcutError = \"" + refusal + "\";"), std::string::npos)
        << *settings_script;

    // The tray and a second launch still bring the palette up, and it still hides on blur.
    ASSERT_TRUE(show_app(app.state()));
    EXPECT_TRUE(palette(app)->visible);
    // create_palette_window attaches the handler after it registers the shortcut, so its presence
    // shows that the refusal did not cut the creation short.
    ASSERT_TRUE(palette(app)->handler) << "the palette has no focus handling";
    palette(app)->handler(WindowEvent::FocusLost);
    EXPECT_FALSE(palette(app)->visible);

    // Told once: a second refusal is logged only.
    register_global_shortcut(app.state());
    // The count is still 1 because shortcut_refused returns before sending when the refusal is not
    // newly recorded.
    EXPECT_EQ(sent->sent().size(), 1u);

    // Another combination recorded in the settings clears the error.
    auto replaced = call_command(app, build_command_registry(), "replace_global_shortcut", {{"params", "alt+K"}});
    ASSERT_TRUE(replaced.ok) << replaced.value;
    EXPECT_EQ(app.hotkeys().registered(), std::vector<Shortcut>{parsed("alt+K")});
    // The whole assignment is left out once the refusal is cleared; the page does not get an empty
    // string instead.
    EXPECT_EQ(startup_script_for(app.state(), "settings")->find("shortcutError"), std::string::npos);
}

// Starts each test signed in, with the palette created but hidden and the default cmd+G
// registered. No settings file exists yet, which the tests that check for its absence depend on.
class ReplaceShortcut : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(run_setup_step(app.state())); }
    // Takes Json rather than a string so that a test can also send a value of the wrong type.
    testing::CallResult replace(const Json& text) {
        return call_command(app, registry, "replace_global_shortcut", {{"params", text}});
    }
    testing::TestApp app{"ghp_stored"};
    CommandRegistry registry = build_command_registry();
};

TEST_F(ReplaceShortcut, MovesTheRegistrationAndWritesTheSettingsFileWithoutAnEvent) {
    // A settings file that holds the old text.
    ASSERT_TRUE(call_command(app, registry, "update_setting", {{"params", {{"monitorInterval", 30}}}}).ok);
    // The expectation is the old file with one text exchanged. Comparing whole files then also
    // catches a replacement that drops monitorInterval or changes the layout.
    std::string expected_file = testing::read_file_text(app.settings_file());
    const auto old_text = expected_file.find("\"cmd+G\"");
    ASSERT_NE(old_text, std::string::npos);
    // 7 is the length of the old text with its quotes: five characters of cmd+G plus two.
    expected_file.replace(old_text, 7, "\"shift+cmd+K\"");
    // Counted after update_setting, so that events from that call are not blamed on the
    // replacement.
    const auto events_before = app.events().size();

    auto replaced = replace("shift+cmd+K");
    ASSERT_TRUE(replaced.ok) << replaced.value;
    EXPECT_EQ(replaced.value, nullptr);
    EXPECT_EQ(app.hotkeys().registered(), std::vector<Shortcut>{parsed("shift+cmd+K")});
    EXPECT_EQ(testing::read_file_text(app.settings_file()), expected_file);
    EXPECT_EQ(SettingsStore::load(app.settings_file().parent_path())->snapshot().global_shortcut, "shift+cmd+K")
        << "the next start would register the old shortcut";
    EXPECT_EQ(app.events().size(), events_before) << "the replacement sent an event";
    EXPECT_EQ(call_command(app, registry, "get_settings").value["globalShortcut"], "shift+cmd+K");

    app.hotkeys().fire(parsed("cmd+G"), HotkeyState::Pressed);
    EXPECT_FALSE(palette(app)->visible) << "the old combination still shows the palette";
    app.hotkeys().fire(parsed("shift+cmd+K"), HotkeyState::Pressed);
    EXPECT_TRUE(palette(app)->visible);
}

TEST_F(ReplaceShortcut, AnswersOnlyOnceTheDesktopHasAnswered) {
    // Has to be set before the dispatch, or the answer could arrive before the test looks.
    app.hotkeys().hold_answers();
    // The reply comes from a worker once the file is written.
    auto answered = std::make_shared<std::atomic<int>>(0);
    // A success adds 1 and a failure 100, so the counter also exposes a double reply: two
    // successes would give 2. It is atomic because the reply comes from another thread, and shared
    // because the callback keeps its own hold on it.
    registry.dispatch(app.state(),
                      CommandCall{"replace_global_shortcut", {{"params", "shift+cmd+K"}}, "Main",
                                  app.state().config.page_url("settings")},
                      [answered](bool ok, std::string) { *answered += ok ? 1 : 100; });
    // Waits until the registration is really pending. Reading the counter sooner would give 0 even
    // for a command that does not wait for the desktop.
    ASSERT_TRUE(app.run_main_until([&] { return app.hotkeys().answer_waits(); }));
    EXPECT_EQ(*answered, 0) << "the command answered before the desktop did";
    EXPECT_FALSE(std::filesystem::exists(app.settings_file())) << "the file was written before the desktop answered";

    app.hotkeys().answer_held();
    // Any reply ends the wait, a failure too; the next line tells the two apart.
    ASSERT_TRUE(app.run_main_until([&] { return *answered != 0; }));
    EXPECT_EQ(*answered, 1) << "the command failed";
    EXPECT_EQ(SettingsStore::load(app.settings_file().parent_path())->snapshot().global_shortcut, "shift+cmd+K");
}

TEST_F(ReplaceShortcut, WithTheSameTextLeavesThatCombinationRegistered) {
    ASSERT_TRUE(replace("cmd+G").ok);
    // A different spelling of the same combination. Exactly one entry below shows that it was
    // neither lost nor registered twice.
    ASSERT_TRUE(replace("CMD+g").ok);
    EXPECT_EQ(app.hotkeys().registered(), std::vector<Shortcut>{parsed("cmd+G")});
}

TEST_F(ReplaceShortcut, AnInvalidTextChangesNothing) {
    const std::pair<Json, std::string> cases[] = {
        {"K+cmd", R"(invalid shortcut: "K+cmd": the modifier "cmd" comes after the key "K")"},
        {"", "invalid shortcut: the shortcut is empty"},
        {"cmd+Nope", R"(invalid shortcut: "cmd+Nope": unknown key "Nope")"},
    };
    // The app is shared by the rows, so the state is checked after each one: the old registration
    // and the old text must both survive every failure.
    for (const auto& [text, error] : cases) {
        auto replaced = replace(text);
        ASSERT_FALSE(replaced.ok) << text;
        EXPECT_EQ(replaced.value, error);
        EXPECT_EQ(app.hotkeys().registered(), std::vector<Shortcut>{parsed("cmd+G")});
        EXPECT_EQ(app.state().settings->snapshot().global_shortcut, "cmd+G");
    }
    EXPECT_FALSE(replace(42).ok) << "a number was taken for a shortcut";
}

TEST_F(ReplaceShortcut, ARefusedCombinationLeavesNoneRegisteredAndALaterReplacementWorks) {
    app.hotkeys().take_by_another_program(parsed("ctrl+K"));
    auto refused = replace("ctrl+K");
    ASSERT_FALSE(refused.ok);
    // The command puts its own "invalid shortcut: " in front, unlike the refusal at start, which
    // reads "unable to register global shortcut: ".
    EXPECT_EQ(refused.value, "invalid shortcut: ctrl+K is already taken by another application");
    // cmd+G is gone as well: a refusal does not bring the previous combination back.
    EXPECT_TRUE(app.hotkeys().registered().empty());
    EXPECT_FALSE(std::filesystem::exists(app.settings_file())) << "a refused shortcut was saved";
    // Starts from nothing registered, so a replacement must not depend on there being an old
    // combination to release.
    auto again = replace("alt+K");
    ASSERT_TRUE(again.ok) << again.value;
    EXPECT_EQ(app.hotkeys().registered(), std::vector<Shortcut>{parsed("alt+K")});
}

}  // namespace
}  // namespace revlane
