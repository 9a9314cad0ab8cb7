#pragma once
// System-wide keyboard shortcuts: an X11 key grab, the desktop portal's global
// shortcuts on Wayland, or an in-memory record without a display. Every method runs
// on the main thread, and so does the handler.
#include <functional>
#include <algorithm>
#include <string>
#include <vector>

#include "revlane/base/expected.hpp"
#include "window/shortcut.hpp"

namespace revlane {

enum class HotkeyState { Pressed, Released };
using HotkeyHandler = std::function<void(const Shortcut& shortcut, HotkeyState state)>;

class GlobalHotkeys {
public:
    virtual ~GlobalHotkeys() = default;
    // Installs the one handler for every shortcut; a failure is the facility's own text.
    virtual expected<void, std::string> install(HotkeyHandler handler) = 0;
    virtual bool installed() const = 0;
    // A combination another program holds is refused with a text that says so.
    virtual expected<void, std::string> register_shortcut(const Shortcut& shortcut) = 0;
    // Unregistering a combination that is not registered does nothing.
    virtual expected<void, std::string> unregister_shortcut(const Shortcut& shortcut) = 0;
    virtual bool is_registered(const Shortcut& shortcut) const = 0;
};

// Shortcuts kept as records, for the headless host and tests: `fire` plays a key.
class MemoryHotkeys final : public GlobalHotkeys {
public:
    expected<void, std::string> install(HotkeyHandler handler) override {
        m_handler = std::move(handler);
        return {};
    }
    bool installed() const override { return static_cast<bool>(m_handler); }
    expected<void, std::string> register_shortcut(const Shortcut& shortcut) override {
        if (m_taken_by_others == shortcut.id())
            return unexpected(shortcut.text() + " is already taken by another application");
        if (!is_registered(shortcut)) m_registered.push_back(shortcut);
        return {};
    }
    expected<void, std::string> unregister_shortcut(const Shortcut& shortcut) override {
        std::erase(m_registered, shortcut);
        return {};
    }
    bool is_registered(const Shortcut& shortcut) const override {
        return std::find(m_registered.begin(), m_registered.end(), shortcut) != m_registered.end();
    }

    const std::vector<Shortcut>& registered() const { return m_registered; }
    // Another program holds this combination from now on.
    void take_by_another_program(const Shortcut& shortcut) { m_taken_by_others = shortcut.id(); }
    // A registered shortcut reaches the handler; others go to whichever program has them.
    void fire(const Shortcut& shortcut, HotkeyState state) {
        if (m_handler && is_registered(shortcut)) m_handler(shortcut, state);
    }

private:
    HotkeyHandler m_handler;
    std::vector<Shortcut> m_registered;
    std::uint32_t m_taken_by_others = 0;
};

}  // namespace revlane
