// GNOME's custom keybindings through real GSettings: the test runs with the keyfile
// backend in a private HOME, and GNOME's own schemas as Debian installs them.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gnome_keybindings.hpp"

namespace revlane {
namespace {

constexpr const char* kMediaKeys = "org.gnome.settings-daemon.plugins.media-keys";
constexpr const char* kCustom = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
const std::string kBase = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";

Shortcut parsed(const char* text) { return *Shortcut::parse(text); }

struct Entry {
    std::string name, command, binding;
    bool operator==(const Entry&) const = default;
};

std::vector<std::string> listed() {
    g_autoptr(GSettings) media_keys = g_settings_new(kMediaKeys);
    g_auto(GStrv) paths = g_settings_get_strv(media_keys, "custom-keybindings");
    return {paths, paths + g_strv_length(paths)};
}

void set_listed(const std::vector<std::string>& paths) {
    std::vector<const char*> list;
    for (const auto& p : paths) list.push_back(p.c_str());
    list.push_back(nullptr);
    g_autoptr(GSettings) media_keys = g_settings_new(kMediaKeys);
    g_settings_set_strv(media_keys, "custom-keybindings", list.data());
}

Entry entry(const std::string& path) {
    g_autoptr(GSettings) custom = g_settings_new_with_path(kCustom, path.c_str());
    auto get = [&](const char* key) {
        g_autofree char* value = g_settings_get_string(custom, key);
        return std::string(value);
    };
    return {get("name"), get("command"), get("binding")};
}

void set_entry(const std::string& path, const Entry& value) {
    g_autoptr(GSettings) custom = g_settings_new_with_path(kCustom, path.c_str());
    g_settings_set_string(custom, "name", value.name.c_str());
    g_settings_set_string(custom, "command", value.command.c_str());
    g_settings_set_string(custom, "binding", value.binding.c_str());
}

class GnomeKeybindingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_STREQ(g_getenv("GSETTINGS_BACKEND"), "keyfile") << "runs only on a private keyfile backend";
        // Each test starts from a user who has a terminal on Super+T and nothing of ours.
        for (const char* name : {"custom0", "custom1", "revlane"}) {
            g_autoptr(GSettings) custom = g_settings_new_with_path(kCustom, (kBase + name + "/").c_str());
            for (const char* key : {"name", "command", "binding"}) g_settings_reset(custom, key);
        }
        set_entry(terminal_path, terminal);
        set_listed({terminal_path});
    }

    const std::string terminal_path = kBase + "custom0/";
    const Entry terminal{"Terminal", "gnome-terminal", "<Super>t"};
    GnomeKeybindings gnome{"/opt/revlane/bin/revlane"};
};

TEST_F(GnomeKeybindingsTest, AddsOursNextToTheOthers) {
    ASSERT_TRUE(gnome.available());
    EXPECT_EQ(gnome.current(), std::nullopt);
    ASSERT_TRUE(gnome.bind(parsed("cmd+G")));
    EXPECT_EQ(listed(), (std::vector<std::string>{terminal_path, kBase + "revlane/"}));
    EXPECT_EQ(entry(kBase + "revlane/"), (Entry{"Revlane", "/opt/revlane/bin/revlane", "<Super>g"}));
    EXPECT_EQ(entry(terminal_path), terminal);
    EXPECT_EQ(gnome.current(), parsed("cmd+G"));
}

TEST_F(GnomeKeybindingsTest, ANewCombinationMovesOursAndNeverAddsASecond) {
    ASSERT_TRUE(gnome.bind(parsed("cmd+G")));
    ASSERT_TRUE(gnome.bind(parsed("shift+ctrl+alt+K")));
    EXPECT_EQ(listed(), (std::vector<std::string>{terminal_path, kBase + "revlane/"}));
    EXPECT_EQ(entry(kBase + "revlane/").binding, "<Shift><Control><Alt>k");
    EXPECT_EQ(gnome.current(), parsed("shift+ctrl+alt+K"));
    // Our own current combination is not taken by ourselves.
    EXPECT_TRUE(gnome.bind(parsed("shift+ctrl+alt+K")));
}

TEST_F(GnomeKeybindingsTest, OneTheUserMadeForTheLauncherIsTakenOver) {
    const std::string by_hand = kBase + "custom1/";
    set_entry(by_hand, {"Show Revlane", "revlane", "<Super>r"});
    set_listed({terminal_path, by_hand});
    EXPECT_EQ(gnome.current(), parsed("cmd+R"));
    ASSERT_TRUE(gnome.bind(parsed("cmd+G")));
    EXPECT_EQ(listed(), (std::vector<std::string>{terminal_path, by_hand}));
    EXPECT_EQ(entry(by_hand), (Entry{"Revlane", "/opt/revlane/bin/revlane", "<Super>g"}));
}

TEST_F(GnomeKeybindingsTest, ACombinationGnomeUsesIsRefusedAndNothingIsWritten) {
    const struct {
        const char* shortcut;
        std::string error;
    } cases[] = {
        {"cmd+A", "GNOME already uses Super+A for \u201cOpen the Show Applications view\u201d"},  // the shell
        {"cmd+L", "GNOME already uses Super+L for \u201cLock screen\u201d"},                       // media keys
        {"alt+F4", "GNOME already uses Alt+F4 for \u201cClose window\u201d"},                      // window manager
        {"cmd+T", "GNOME already uses Super+T for \u201cTerminal\u201d"},                          // another custom one
        // Written "<Super>Page_Down" by GNOME, "Next" by X: the same key.
        {"cmd+PageDown", "GNOME already uses Super+PageDown for \u201cSwitch to workspace right\u201d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shortcut);
        auto bound = gnome.bind(parsed(c.shortcut));
        ASSERT_FALSE(bound);
        EXPECT_EQ(bound.error(), c.error);
        EXPECT_EQ(listed(), std::vector<std::string>{terminal_path});
        EXPECT_EQ(entry(kBase + "revlane/").binding, "");
    }
}

TEST(GnomeKeybindingsText, TheAcceleratorIsGnomesSpelling) {
    EXPECT_EQ(GnomeKeybindings::accelerator(parsed("cmd+G")), "<Super>g");
    EXPECT_EQ(GnomeKeybindings::accelerator(parsed("shift+cmd+F12")), "<Shift><Super>F12");
    EXPECT_EQ(GnomeKeybindings::accelerator(parsed("ctrl+alt+ArrowUp")), "<Control><Alt>Up");
}

// Run on its own with no schemas to be found (a desktop that is not GNOME).
TEST(GnomeKeybindingsWithoutSchemas, IsNotAvailableAndBindingFails) {
    GnomeKeybindings gnome{"revlane"};
    EXPECT_FALSE(gnome.available());
    EXPECT_EQ(gnome.current(), std::nullopt);
    auto bound = gnome.bind(parsed("cmd+G"));
    ASSERT_FALSE(bound);
    EXPECT_EQ(bound.error(), "GNOME's keyboard settings are not installed");
}

}  // namespace
}  // namespace revlane
