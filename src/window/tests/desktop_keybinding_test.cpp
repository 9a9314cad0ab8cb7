// GNOME without a global shortcut for applications: the offer, once, to set the
// shortcut up in GNOME's own keybindings, the commands of the settings view, and a new
// combination moving it.
#include <gtest/gtest.h>

#include "call.hpp"
#include "commands/commands.hpp"
#include "recording_notifier.hpp"
#include "test_app.hpp"
#include "window/windows.hpp"

namespace revlane {
namespace {

using testing::call_command;

// Dereferences without a check, so pass only text that parses.
Shortcut parsed(const char* text) { return *Shortcut::parse(text); }

const std::string kOffer =
    "GNOME can show Revlane with Super+G: open Settings \u2192 General and choose \u201cSet up Super+G in GNOME\u201d.";

// Puts the application on a desktop with no shortcut facility but with an in-memory GNOME
// keybinding, and records what the user is told.
class OnGnome : public ::testing::Test {
public:
    void SetUp() override {
        auto notifier = std::make_unique<testing::RecordingNotifier>();
        // The raw pointer is taken before ownership moves to the application state. It stays
        // usable until the notifier is replaced, which a second SetUp() does while renewing it.
        sent = notifier.get();
        app.state().notifier = std::move(notifier);
        app.state().hotkeys = nullptr;  // no X11 grab, no portal
        app.state().desktop_keybinding = &gnome;
    }
    testing::CallResult call(const std::string& name, Json args = Json::object()) {
        // Commands are called with the settings page's address as their origin.
        return call_command(app, registry, name, std::move(args), app.state().config.page_url("settings"));
    }

    testing::TestApp app{"ghp_stored"};
    MemoryDesktopKeybinding gnome;
    testing::RecordingNotifier* sent = nullptr;
    CommandRegistry registry = build_command_registry();
};

TEST_F(OnGnome, TheUserIsToldOnceEverThatTheShortcutCanBeSetUp) {
    // The first setup step makes the offer; the calls further down must leave the count at one.
    ASSERT_TRUE(run_setup_step(app.state()));
    ASSERT_EQ(sent->sent().size(), 1u);
    EXPECT_EQ(sent->sent()[0].title, "Revlane");
    EXPECT_EQ(sent->sent()[0].body, kOffer);
    // The next palette, in this process or the next one (the same configuration folder).
    register_global_shortcut(app.state());
    offer_desktop_keybinding(app.state());
    EXPECT_EQ(sent->sent().size(), 1u);
}

TEST_F(OnGnome, NobodyIsToldWhereThereIsNothingToSetUp) {
    struct Case {
        const char* what;
        // Each case changes one condition of the fixture, enough by itself to silence the offer.
        std::function<void(OnGnome&)> arrange;
    };
    const Case cases[] = {
        {"a global shortcut facility", [](OnGnome& t) { t.app.state().hotkeys = &t.app.hotkeys(); }},
        {"not GNOME", [](OnGnome& t) { t.app.state().desktop_keybinding = nullptr; }},
        {"no GNOME schemas", [](OnGnome& t) { t.gnome.set_available(false); }},
        {"set up already", [](OnGnome& t) { ASSERT_TRUE(t.gnome.bind(parsed("cmd+G"))); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Run again for each case, to restore the pointers the previous one changed and to start
        // with an empty notifier.
        SetUp();
        // Assigning keeps the object's address, so the pointer set in SetUp() still refers to it,
        // now with fresh state.
        gnome = MemoryDesktopKeybinding();
        c.arrange(*this);
        offer_desktop_keybinding(app.state());
        EXPECT_TRUE(sent->sent().empty());
    }
}

TEST_F(OnGnome, TheSettingsViewSetsUpTheStoredShortcut) {
    EXPECT_EQ(call("get_desktop_shortcut").value, (Json{{"offered", true}, {"setUp", false}}));
    // The command succeeds, yet the next check finds no binding: changing the text alone does not
    // set anything up in GNOME.
    ASSERT_TRUE(call("replace_global_shortcut", {{"params", "ctrl+alt+K"}}).ok) << "before the set-up only the text changes";
    EXPECT_EQ(gnome.current(), std::nullopt);

    auto set_up = call("set_up_desktop_shortcut");
    ASSERT_TRUE(set_up.ok) << set_up.value;
    // The set-up binds the combination stored just before, not the default one.
    EXPECT_EQ(gnome.current(), parsed("ctrl+alt+K"));
    EXPECT_EQ(call("get_desktop_shortcut").value, (Json{{"offered", true}, {"setUp", true}}));

    // Once set up, a new combination moves it; one the desktop uses is refused and moves nothing.
    ASSERT_TRUE(call("replace_global_shortcut", {{"params", "shift+cmd+J"}}).ok);
    EXPECT_EQ(gnome.current(), parsed("shift+cmd+J"));
    // Loaded anew from the settings folder, so this checks what was saved rather than what the
    // application holds in memory.
    EXPECT_EQ(SettingsStore::load(app.settings_file().parent_path())->snapshot().global_shortcut, "shift+cmd+J");
    // Marks the combination as used by the desktop, so that the next replacement is refused. The
    // earlier binding must survive the refusal.
    gnome.take(parsed("cmd+A"));
    auto refused = call("replace_global_shortcut", {{"params", "cmd+A"}});
    ASSERT_FALSE(refused.ok);
    EXPECT_EQ(refused.value, "invalid shortcut: the desktop already uses Super+A");
    EXPECT_EQ(gnome.current(), parsed("shift+cmd+J"));
}

TEST_F(OnGnome, TheSetUpSaysWhyItCannot) {
    gnome.take(parsed("cmd+G"));
    auto refused = call("set_up_desktop_shortcut");
    ASSERT_FALSE(refused.ok);
    // The bare reason, without the "invalid shortcut: " prefix that replace_global_shortcut puts
    // before it.
    EXPECT_EQ(refused.value, "the desktop already uses Super+G");

    // Covers both forms of absence, no keybinding object at all and one that reports itself
    // unavailable; both must give the same answers.
    for (bool gnome_here : {false, true}) {
        SCOPED_TRACE(gnome_here);
        gnome.set_available(false);
        app.state().desktop_keybinding = gnome_here ? &gnome : nullptr;
        EXPECT_EQ(call("get_desktop_shortcut").value, (Json{{"offered", false}, {"setUp", false}}));
        auto unavailable = call("set_up_desktop_shortcut");
        ASSERT_FALSE(unavailable.ok);
        EXPECT_EQ(unavailable.value, "GNOME's keyboard settings are not available on this desktop");
    }
}

TEST_F(OnGnome, WithAGlobalShortcutFacilityNothingIsOffered) {
    // GNOME's keybinding is still available and unbound here, so the facility alone is what turns
    // the offer off.
    app.state().hotkeys = &app.hotkeys();
    EXPECT_EQ(call("get_desktop_shortcut").value, (Json{{"offered", false}, {"setUp", false}}));
}

}  // namespace
}  // namespace revlane
