/*
 * Pins how a shortcut's text is read, refused and compared. Parsing splits the text at its plus
 * signs into modifiers and one key, giving a modifier mask, a key name and an X keysym name, or an
 * error that quotes the text. Two tables cover good and bad texts, and a last test checks that the
 * identity follows the combination and not its spelling.
 */
#include <gtest/gtest.h>

#include "window/shortcut.hpp"

namespace revlane {
namespace {

// One accepted text with what it must become. key is the name the shortcut keeps, which may differ
// in case from the text; modifiers is 0 when a key stands alone.
struct Valid {
    const char* text;
    std::uint8_t modifiers;
    const char* key;
    const char* keysym;
};

TEST(Shortcut, ParsesTheSettingsViewsTexts) {
    // Case is ignored unless an exact spelling names another key: "Enter" and "enter" give Return,
    // while "ENTER" is the keypad's KP_Enter. A plus can itself be the key, so "ctrl++" is ctrl
    // with KP_Add. "super" is a second name for cmd.
    const Valid cases[] = {
        {"cmd+G", kCmd, "G", "g"},
        {"CMD+g", kCmd, "G", "g"},
        {"shift+ctrl+cmd+alt+K", kShift | kCtrl | kCmd | kAlt, "K", "k"},
        {"Shift+Alt+F12", kShift | kAlt, "F12", "F12"},
        {"cmd+F12", kCmd, "F12", "F12"},
        {"ctrl+NUM5", kCtrl, "NUM5", "KP_5"},
        {"alt+Space", kAlt, "Space", "space"},
        {"ctrl+Enter", kCtrl, "Enter", "Return"},
        {"ctrl+ENTER", kCtrl, "ENTER", "KP_Enter"},
        {"ctrl+enter", kCtrl, "Enter", "Return"},
        {"cmd+ArrowUp", kCmd, "ArrowUp", "Up"},
        {"ctrl+PageDown", kCtrl, "PageDown", "Next"},
        {"cmd+`", kCmd, "`", "grave"},
        {"cmd+/", kCmd, "/", "slash"},
        {"ctrl+-", kCtrl, "-", "minus"},
        {"ctrl+*", kCtrl, "*", "KP_Multiply"},
        {"ctrl++", kCtrl, "+", "KP_Add"},
        {"cmd+7", kCmd, "7", "7"},
        {"VOLUMEUP", 0, "VOLUMEUP", "XF86AudioRaiseVolume"},
        {"ctrl+MEDIATRACKPREV", kCtrl, "MEDIATRACKPREV", "XF86AudioPrev"},
        {"super+Escape", kCmd, "Escape", "Escape"},
    };
    for (const auto& c : cases) {
        auto parsed = Shortcut::parse(c.text);
        // Stops here on a failure, because the lines below dereference the result.
        ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
        EXPECT_EQ(parsed->modifiers(), c.modifiers) << c.text;
        EXPECT_EQ(parsed->key_name(), c.key) << c.text;
        EXPECT_EQ(parsed->keysym(), c.keysym) << c.text;
    }
}

struct Invalid {
    const char* text;
    const char* error;
};

TEST(Shortcut, NamesWhatIsWrongInItsOwnWords) {
    // The near misses matter: "cmd++G" has an empty part although "ctrl++" is valid, and "hyper"
    // counts as an unknown key, not as an unknown modifier.
    const Invalid cases[] = {
        {"", "the shortcut is empty"},
        {"cmd+", R"("cmd+" has an empty part)"},
        {"cmd++G", R"("cmd++G" has an empty part)"},
        {"+G", R"("+G" has an empty part)"},
        {"K+cmd", R"("K+cmd": the modifier "cmd" comes after the key "K")"},
        {"cmd+G+H", R"("cmd+G+H" has more than one key: "G" and "H")"},
        {"cmd+Nope", R"("cmd+Nope": unknown key "Nope")"},
        {"hyper+G", R"("hyper+G": unknown key "hyper")"},
        {"cmd+shift", R"("cmd+shift" has no key, only modifiers)"},
        {"cmd+F13", R"("cmd+F13": unknown key "F13")"},
    };
    for (const auto& c : cases) {
        auto parsed = Shortcut::parse(c.text);
        ASSERT_FALSE(parsed) << c.text;
        EXPECT_EQ(parsed.error(), c.error) << c.text;
    }
}

TEST(Shortcut, TheSameCombinationHasOneIdentityHoweverItIsSpelt) {
    EXPECT_EQ(Shortcut::parse("cmd+G")->id(), Shortcut::parse("CMD+g")->id());
    EXPECT_EQ(Shortcut::parse("alt+shift+K")->id(), Shortcut::parse("shift+alt+K")->id());
    EXPECT_EQ(Shortcut::parse("cmd+G")->id(), Shortcut::fallback().id());
    EXPECT_EQ(Shortcut::fallback().text(), "cmd+G");
    // text() writes one fixed form, whatever the order and case typed: "alt+shift+k" comes back as
    // "shift+alt+K".
    EXPECT_EQ(Shortcut::parse("alt+shift+k")->text(), "shift+alt+K");
    // Different modifiers or keys are different combinations.
    EXPECT_NE(Shortcut::parse("cmd+G")->id(), Shortcut::parse("shift+cmd+G")->id());
    EXPECT_NE(Shortcut::parse("cmd+G")->id(), Shortcut::parse("cmd+H")->id());
    // Here the case does make a difference: Return against KP_Enter.
    EXPECT_NE(Shortcut::parse("ctrl+Enter")->id(), Shortcut::parse("ctrl+ENTER")->id());
}

}  // namespace
}  // namespace revlane
