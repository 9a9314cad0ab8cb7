/*
 * Shortcut text and X keysym names are both resolved to modifier bits plus an index into one key
 * table, and written back from them. parse() splits the text, tries each part as a modifier and
 * then as a key, and stops at the first error. The table is built once and never changes, because
 * each Shortcut keeps only a row number; the name, keysym and text functions look that row up
 * again. Row order therefore decides both identity and which of two matching rows wins.
 */
#include "window/shortcut.hpp"

#include <optional>
#include <string>
#include <vector>

namespace revlane {
namespace {

struct KeyName {
    std::string name;    // as the settings view writes it
    std::string keysym;  // the X keysym name
};

// Letters, digits, function keys, then the rest of the settings view's key names.
// Where the view writes the same text for two keys (the main and the keypad "."),
// the main key's row comes first and wins.
const std::vector<KeyName>& key_table() {
    // Initialised on the first call, which C++ makes thread-safe. Since the table is const and
    // lives until the program ends, views into its strings stay valid.
    static const std::vector<KeyName> table = [] {
        std::vector<KeyName> keys;
        // Letters take rows 0 to 25, so "G" is row 6 with keysym "g". Digits follow at 26,
        // function keys at 36, keypad digits at 48 and the rows below at 58.
        for (char c = 'A'; c <= 'Z'; ++c) keys.push_back({std::string(1, c), std::string(1, char(c - 'A' + 'a'))});
        for (char c = '0'; c <= '9'; ++c) keys.push_back({std::string(1, c), std::string(1, c)});
        for (int i = 1; i <= 12; ++i) keys.push_back({"F" + std::to_string(i), "F" + std::to_string(i)});
        for (int i = 0; i <= 9; ++i) keys.push_back({"NUM" + std::to_string(i), "KP_" + std::to_string(i)});
        // Order matters where rows overlap: MEDIAPLAY and MEDIAPLAYPAUSE share a keysym, so
        // from_keysym() returns MEDIAPLAY, the earlier one.
        const KeyName rest[] = {
            {"`", "grave"},
            {"\\", "backslash"},
            {"[", "bracketleft"},
            {"]", "bracketright"},
            {",", "comma"},
            {"=", "equal"},
            {"-", "minus"},
            {".", "period"},
            {"'", "apostrophe"},
            {";", "semicolon"},
            {"/", "slash"},
            {"Backspace", "BackSpace"},
            {"Enter", "Return"},
            {"Space", "space"},
            {"Tab", "Tab"},
            {"Delete", "Delete"},
            {"End", "End"},
            {"Home", "Home"},
            {"Insert", "Insert"},
            {"PageDown", "Next"},
            {"PageUp", "Prior"},
            {"PrintScreen", "Print"},
            {"ScrollLock", "Scroll_Lock"},
            {"Pause", "Pause"},
            {"Escape", "Escape"},
            {"ArrowDown", "Down"},
            {"ArrowLeft", "Left"},
            {"ArrowRight", "Right"},
            {"ArrowUp", "Up"},
            {"+", "KP_Add"},
            {"*", "KP_Multiply"},
            {"ENTER", "KP_Enter"},
            {"VOLUMEDOWN", "XF86AudioLowerVolume"},
            {"VOLUMEUP", "XF86AudioRaiseVolume"},
            {"VOLUMEMUTE", "XF86AudioMute"},
            {"MEDIAPLAY", "XF86AudioPlay"},
            {"MEDIAPAUSE", "XF86AudioPause"},
            {"MEDIAPLAYPAUSE", "XF86AudioPlay"},
            {"MEDIASTOP", "XF86AudioStop"},
            {"MEDIATRACKNEXT", "XF86AudioNext"},
            {"MEDIATRACKPREV", "XF86AudioPrev"},
        };
        keys.insert(keys.end(), std::begin(rest), std::end(rest));
        return keys;
    }();
    return table;
}

// Folds only A to Z, independent of the locale; other bytes must match exactly.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::optional<std::uint8_t> modifier_named(std::string_view name) {
    struct Named {
        std::string_view name;
        std::uint8_t modifier;
    };
    // Aliases share a bit, so "control" and "super" come back from text() as "ctrl" and "cmd".
    static constexpr Named names[] = {
        {"shift", kShift}, {"ctrl", kCtrl}, {"control", kCtrl}, {"alt", kAlt}, {"cmd", kCmd}, {"super", kCmd},
    };
    for (const auto& n : names)
        if (equal_ignoring_case(name, n.name)) return n.modifier;
    return std::nullopt;
}

// An exact spelling first ("ENTER" is the keypad's, "Enter" the main one), then any
// letter case ("g", "f12", "arrowup").
std::optional<std::uint16_t> key_named(std::string_view name) {
    // Two passes are needed: one pass ignoring case would stop at "Enter" for "ENTER" and never
    // reach the keypad row. "enter" matches nothing exactly and gets the main key.
    const auto& table = key_table();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].name == name) return std::uint16_t(i);
    for (std::size_t i = 0; i < table.size(); ++i)
        if (equal_ignoring_case(table[i].name, name)) return std::uint16_t(i);
    return std::nullopt;
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The parts between the "+" signs; a "+" at the end right after another one is the
// keypad's plus key.
std::vector<std::string_view> split_parts(std::string_view text) {
    std::vector<std::string_view> parts;
    // "cmd++" loses both signs, leaving "cmd", and the key is added at the end. "cmd+" does not
    // qualify: it splits into "cmd" and an empty part, which parse() rejects.
    bool plus_key = text == "+" || (text.size() >= 2 && text.ends_with("++"));
    if (plus_key) text.remove_suffix(text == "+" ? 1 : 2);
    // For a lone "+" nothing is left to split, and the loop would add an empty part for it.
    if (!(plus_key && text.empty())) {
        std::size_t start = 0;
        while (true) {
            std::size_t end = text.find('+', start);
            parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
            if (end == std::string_view::npos) break;
            start = end + 1;
        }
    }
    if (plus_key) parts.push_back("+");
    return parts;
}

}  // namespace

expected<Shortcut, std::string> Shortcut::parse(std::string_view text) {
    if (text.empty()) return unexpected(std::string("the shortcut is empty"));
    std::uint8_t modifiers = 0;
    std::optional<std::uint16_t> key;
    std::string_view key_text;
    for (std::string_view part : split_parts(text)) {
        if (part.empty()) return unexpected(quoted(text) + " has an empty part");
        if (auto modifier = modifier_named(part)) {
            // Checked before the bit is added, so "G+cmd" fails while "cmd+G" passes.
            if (key)
                return unexpected(quoted(text) + ": the modifier " + quoted(part) + " comes after the key " +
                                  quoted(key_text));
            // Repeating a modifier is accepted, as "ctrl+control+K" sets one bit twice.
            modifiers |= *modifier;
            continue;
        }
        auto named = key_named(part);
        if (!named) return unexpected(quoted(text) + ": unknown key " + quoted(part));
        if (key)
            return unexpected(quoted(text) + " has more than one key: " + quoted(key_text) + " and " + quoted(part));
        key = named;
        key_text = part;
    }
    if (!key) return unexpected(quoted(text) + " has no key, only modifiers");
    // "cmd+G" ends here with modifiers 8 and key 6, hence id 8 * 65536 + 6 = 524294.
    return Shortcut(modifiers, *key);
}

// The dereference relies on the "G" row being in the table.
Shortcut Shortcut::fallback() { return Shortcut(kCmd, *key_named("G")); }

// The modifier bits are stored as given; only the keysym is checked, and the first matching row
// wins.
std::optional<Shortcut> Shortcut::from_keysym(std::uint8_t modifiers, std::string_view keysym) {
    // X names these two keys both ways.
    if (equal_ignoring_case(keysym, "Page_Down")) keysym = "Next";
    if (equal_ignoring_case(keysym, "Page_Up")) keysym = "Prior";
    const auto& table = key_table();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (equal_ignoring_case(table[i].keysym, keysym)) return Shortcut(modifiers, std::uint16_t(i));
    return std::nullopt;
}

// The index is in range because the constructor is private and its callers take the index from a
// table search.
std::string_view Shortcut::key_name() const { return key_table()[m_key].name; }
std::string_view Shortcut::keysym() const { return key_table()[m_key].keysym; }

// The fixed order makes spellings converge: "super+control+g" becomes "ctrl+cmd+G". The result
// parses back to an equal Shortcut, the plus key included ("cmd++").
std::string Shortcut::text() const {
    std::string out;
    if (m_modifiers & kShift) out += "shift+";
    if (m_modifiers & kCtrl) out += "ctrl+";
    if (m_modifiers & kAlt) out += "alt+";
    if (m_modifiers & kCmd) out += "cmd+";
    return out + std::string(key_name());
}

// Differs from text() in letter case and in writing Super for cmd.
std::string Shortcut::label() const {
    std::string out;
    if (m_modifiers & kShift) out += "Shift+";
    if (m_modifiers & kCtrl) out += "Ctrl+";
    if (m_modifiers & kAlt) out += "Alt+";
    if (m_modifiers & kCmd) out += "Super+";
    return out + std::string(key_name());
}

}  // namespace revlane
