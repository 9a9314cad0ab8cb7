#pragma once
// The global shortcut's text form: modifier names and exactly one key name joined by
// "+", modifiers first ("cmd+G", "shift+ctrl+cmd+alt+K"). "cmd" is the Super key. The
// key names are the ones the settings view records; each one maps to the X keysym
// name that both the X11 grab and the desktop portal understand.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "revlane/base/expected.hpp"

namespace revlane {

enum Modifier : std::uint8_t {
    kShift = 1 << 0,
    kCtrl = 1 << 1,
    kAlt = 1 << 2,
    kCmd = 1 << 3,  // Super
};

class Shortcut {
public:
    // A parse error is our own text naming what is wrong with `text`.
    static expected<Shortcut, std::string> parse(std::string_view text);
    // Command-G, used when the stored text does not parse.
    static Shortcut fallback();
    // The combination of these modifiers with the key of this X keysym name, in any
    // letter case ("g", "Page_Down"); none for a key the settings view cannot record.
    static std::optional<Shortcut> from_keysym(std::uint8_t modifiers, std::string_view keysym);

    std::uint8_t modifiers() const { return m_modifiers; }
    // The key's name as the settings view writes it ("G", "F12", "ArrowUp", "NUM5").
    std::string_view key_name() const;
    // The X keysym name of the key ("g", "F12", "Up", "KP_5").
    std::string_view keysym() const;
    // The same combination always has the same identity, whatever its spelling.
    std::uint32_t id() const { return (std::uint32_t(m_modifiers) << 16) | m_key; }
    // The canonical text: modifiers in the order shift, ctrl, alt, cmd, then the key.
    std::string text() const;
    // As desktops show it to people: "Super+G", "Shift+Ctrl+Alt+Super+F12".
    std::string label() const;

    bool operator==(const Shortcut& other) const { return id() == other.id(); }

private:
    Shortcut(std::uint8_t modifiers, std::uint16_t key) : m_modifiers(modifiers), m_key(key) {}
    std::uint8_t m_modifiers;
    std::uint16_t m_key;  // index into the key table
};

}  // namespace revlane
