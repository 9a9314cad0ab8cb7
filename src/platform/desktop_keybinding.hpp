#pragma once
// A keyboard shortcut that the desktop itself keeps and that runs a command: the way
// to a global shortcut on desktops that offer none to applications (GNOME before it
// had the portal's global shortcuts). The command is the launcher, whose second launch
// shows the palette. Every method runs on the main thread.
#include <optional>
#include <string>

#include "revlane/base/expected.hpp"
#include "window/shortcut.hpp"

namespace revlane {

class DesktopKeybinding {
public:
    virtual ~DesktopKeybinding() = default;
    // Whether this desktop's settings can hold such a keybinding.
    virtual bool available() const = 0;
    // The combination of ours, if the desktop has it (set up earlier, by us or by hand).
    virtual std::optional<Shortcut> current() const = 0;
    // Adds ours, or moves it to `shortcut`; every other keybinding stays as it is. A
    // combination the desktop already uses is refused with a text that names its use.
    virtual expected<void, std::string> bind(const Shortcut& shortcut) = 0;
};

// The keybinding kept in memory, for the headless host and tests.
class MemoryDesktopKeybinding final : public DesktopKeybinding {
public:
    bool available() const override { return m_available; }
    std::optional<Shortcut> current() const override { return m_bound; }
    expected<void, std::string> bind(const Shortcut& shortcut) override {
        if (!m_available) return unexpected(std::string("not available"));
        if (m_taken && *m_taken == shortcut) return unexpected("the desktop already uses " + shortcut.label());
        m_bound = shortcut;
        return {};
    }

    void set_available(bool available) { m_available = available; }
    // The desktop uses this combination for something of its own from now on.
    void take(const Shortcut& shortcut) { m_taken = shortcut; }

private:
    bool m_available = true;
    std::optional<Shortcut> m_bound;
    std::optional<Shortcut> m_taken;
};

}  // namespace revlane
