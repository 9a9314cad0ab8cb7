#pragma once
// System-wide keyboard shortcuts: an X11 key grab, the desktop portal's global
// shortcuts on Wayland, or an in-memory record without a display. Every method runs
// on the main thread, and so does the handler.
#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "revlane/base/expected.hpp"
#include "window/shortcut.hpp"

namespace revlane {

enum class HotkeyState { Pressed, Released };
// `activation_token` is the desktop's permission to focus a window in answer to the
// press, where the facility gives one (the portal may); empty otherwise.
using HotkeyHandler =
    std::function<void(const Shortcut& shortcut, HotkeyState state, const std::string& activation_token)>;
// The outcome of one registration: nothing, or the facility's text for the refusal.
using ShortcutRegistered = std::function<void(expected<void, std::string> outcome)>;

class GlobalHotkeys {
public:
    virtual ~GlobalHotkeys() = default;
    // Installs the one handler for every shortcut; a failure is the facility's own text.
    virtual expected<void, std::string> install(HotkeyHandler handler) = 0;
    virtual bool installed() const = 0;
    // `done` gets the outcome once, on the main thread: at once where the facility knows
    // it at once (an X11 grab), or when the desktop has answered (the portal, which may
    // ask the user first). A registration replaced or unregistered before its answer
    // drops `done` unanswered. A combination another program holds is refused with a
    // text that says so.
    virtual void register_shortcut(const Shortcut& shortcut, ShortcutRegistered done) = 0;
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
    void register_shortcut(const Shortcut& shortcut, ShortcutRegistered done) override {
        if (m_taken_by_others == shortcut.id())
            return answer(std::move(done), unexpected(shortcut.text() + " is already taken by another application"));
        if (!is_registered(shortcut)) m_registered.push_back(shortcut);
        answer(std::move(done), {});
    }
    expected<void, std::string> unregister_shortcut(const Shortcut& shortcut) override {
        std::erase(m_registered, shortcut);
        m_held = nullptr;
        return {};
    }
    bool is_registered(const Shortcut& shortcut) const override {
        return std::find(m_registered.begin(), m_registered.end(), shortcut) != m_registered.end();
    }

    const std::vector<Shortcut>& registered() const { return m_registered; }
    // Another program holds this combination from now on.
    void take_by_another_program(const Shortcut& shortcut) { m_taken_by_others = shortcut.id(); }
    // From now on registrations wait for `answer_held`, as the desktop portal's do.
    void hold_answers() { m_holding = true; }
    bool answer_waits() const { return static_cast<bool>(m_held); }
    void answer_held() {
        if (auto held = std::exchange(m_held, nullptr)) held();
    }
    // A registered shortcut reaches the handler; others go to whichever program has them.
    void fire(const Shortcut& shortcut, HotkeyState state, const std::string& activation_token = {}) {
        if (m_handler && is_registered(shortcut)) m_handler(shortcut, state, activation_token);
    }

private:
    void answer(ShortcutRegistered done, expected<void, std::string> outcome) {
        if (!m_holding) return done(std::move(outcome));
        m_held = [done = std::move(done), outcome = std::move(outcome)] { done(outcome); };
    }

    HotkeyHandler m_handler;
    std::vector<Shortcut> m_registered;
    std::uint32_t m_taken_by_others = 0;
    bool m_holding = false;
    std::function<void()> m_held;
};

}  // namespace revlane
