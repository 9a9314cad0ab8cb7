/*
 * Converts a recorded shortcut into the one integer that Qt uses for a key combination. qt_key
 * first looks up the keysym on its own: letters, digits, function keys and keypad digits are
 * computed, the rest come from a table. qt_key_code then ors in a bit for each held modifier.
 * Nothing is stored between calls, and a keysym without a match gives nullopt rather than a
 * partial code.
 */
#include "platform/kde_shortcut_keys.hpp"

#include <string>
#include <string_view>

namespace revlane {
namespace {

// Qt's Qt::KeyboardModifier values.
constexpr int kQtShift = 0x02000000;
constexpr int kQtControl = 0x04000000;
constexpr int kQtAlt = 0x08000000;
constexpr int kQtMeta = 0x10000000;
constexpr int kQtKeypad = 0x20000000;

// The Qt::Key of each X keysym the settings view records beyond letters and digits.
std::optional<int> qt_key(std::string_view keysym) {
    // Letters take the code of their capital, so "g" becomes 0x47. An upper-case letter is not
    // matched here or in the table and ends as nullopt.
    if (keysym.size() == 1) {
        const char c = keysym[0];
        if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
        if (c >= '0' && c <= '9') return c;
    }
    // At least one digit must follow the F, so stoi never sees an empty string. "F12" gives
    // 0x01000030 + 11 = 0x0100003b, while "F0" and "F36" fall through to nullopt.
    if (keysym.size() >= 2 && keysym[0] == 'F' && keysym.substr(1).find_first_not_of("0123456789") == std::string_view::npos) {
        const int number = std::stoi(std::string(keysym.substr(1)));
        if (number >= 1 && number <= 35) return 0x01000030 + number - 1;  // Key_F1
    }
    // Keypad digits differ from the top row by the keypad bit alone: "KP_5" is 0x20000035, "5" is
    // 0x35.
    if (keysym.size() == 4 && keysym.starts_with("KP_") && keysym[3] >= '0' && keysym[3] <= '9')
        return kQtKeypad | keysym[3];
    struct Named {
        std::string_view keysym;
        int key;
    };
    static constexpr Named named[] = {
        {"grave", 0x60},
        {"backslash", 0x5c},
        {"bracketleft", 0x5b},
        {"bracketright", 0x5d},
        {"comma", 0x2c},
        {"equal", 0x3d},
        {"minus", 0x2d},
        {"period", 0x2e},
        {"apostrophe", 0x27},
        {"semicolon", 0x3b},
        {"slash", 0x2f},
        {"space", 0x20},
        {"Escape", 0x01000000},
        {"Tab", 0x01000001},
        {"BackSpace", 0x01000003},
        {"Return", 0x01000004},
        {"KP_Enter", kQtKeypad | 0x01000005},
        {"Insert", 0x01000006},
        {"Delete", 0x01000007},
        {"Pause", 0x01000008},
        {"Print", 0x01000009},
        {"Home", 0x01000010},
        {"End", 0x01000011},
        {"Left", 0x01000012},
        {"Up", 0x01000013},
        {"Right", 0x01000014},
        {"Down", 0x01000015},
        {"Prior", 0x01000016},
        {"Next", 0x01000017},
        {"Scroll_Lock", 0x01000026},
        {"KP_Add", kQtKeypad | 0x2b},
        {"KP_Multiply", kQtKeypad | 0x2a},
        {"XF86AudioLowerVolume", 0x01000070},
        {"XF86AudioMute", 0x01000071},
        {"XF86AudioRaiseVolume", 0x01000072},
        {"XF86AudioPlay", 0x01000080},
        {"XF86AudioStop", 0x01000081},
        {"XF86AudioPrev", 0x01000082},
        {"XF86AudioNext", 0x01000083},
        {"XF86AudioPause", 0x01000085},
    };
    for (const auto& entry : named)
        if (entry.keysym == keysym) return entry.key;
    return std::nullopt;
}

}  // namespace

std::optional<int> qt_key_code(const Shortcut& shortcut) {
    auto key = qt_key(shortcut.keysym());
    if (!key) return std::nullopt;
    int code = *key;
    // With ctrl and shift held, "g" becomes 0x04000000 | 0x02000000 | 0x47 = 0x06000047.
    if (shortcut.modifiers() & kShift) code |= kQtShift;
    if (shortcut.modifiers() & kCtrl) code |= kQtControl;
    if (shortcut.modifiers() & kAlt) code |= kQtAlt;
    if (shortcut.modifiers() & kCmd) code |= kQtMeta;
    return code;
}

}  // namespace revlane
