#include "platform/kde_shortcut_keys.hpp"

#include <gtest/gtest.h>

namespace revlane {
namespace {

// The codes are Qt's own (Qt::KeyboardModifier | Qt::Key), as kglobalaccel reports them
// for shortcuts Plasma's settings bind.
TEST(QtKeyCode, IsWhatKglobalaccelStoresForTheCombination) {
    struct Case {
        const char* shortcut;
        int code;
    };
    for (const Case& c : {
             Case{"cmd+G", 0x10000047},                 // Meta+G
             Case{"ctrl+alt+K", 0x0C00004B},            // Ctrl+Alt+K
             Case{"shift+ctrl+cmd+alt+7", 0x1E000037},  // every modifier
             Case{"alt+F12", 0x0900003B},
             Case{"ctrl+NUM5", 0x24000035},     // keypad keys carry Qt's keypad bit
             Case{"ctrl+PageDown", 0x04000017 | 0x01000000},
             Case{"cmd+`", 0x10000060},
             Case{"cmd+Space", 0x10000020},
             Case{"cmd+ArrowLeft", 0x11000012},
         }) {
        auto shortcut = Shortcut::parse(c.shortcut);
        ASSERT_TRUE(shortcut) << c.shortcut;
        EXPECT_EQ(qt_key_code(*shortcut), c.code) << c.shortcut;
    }
}

}  // namespace
}  // namespace revlane
