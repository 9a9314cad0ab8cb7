#pragma once
// Global shortcuts on X11: a passive key grab on the root window for each combination,
// in one variant per set of lock modifiers so that it fires with CapsLock, NumLock and
// ScrollLock on. The grab is on the key's code in the current layout, so a change of
// the keyboard mapping moves it to the key's new code. Press and release
// are reported apart; a held key's repeated presses are not. The grab that a press
// activates is let go at once (while it is held, the palette that comes up would not
// count as focused and would hide again), so the release is watched in the keyboard's
// state instead of waiting for its event.
#include <gdk/gdk.h>

#include <vector>

#include "platform/global_hotkeys.hpp"

namespace revlane {

class X11Hotkeys final : public GlobalHotkeys {
public:
    X11Hotkeys() = default;
    ~X11Hotkeys() override;
    X11Hotkeys(const X11Hotkeys&) = delete;
    X11Hotkeys& operator=(const X11Hotkeys&) = delete;

    // Whether the default GDK display is an X11 one (not Wayland).
    static bool available();

    expected<void, std::string> install(HotkeyHandler handler) override;
    bool installed() const override { return m_installed; }
    void register_shortcut(const Shortcut& shortcut, ShortcutRegistered done) override;
    expected<void, std::string> unregister_shortcut(const Shortcut& shortcut) override;
    bool is_registered(const Shortcut& shortcut) const override;

private:
    struct Grab {
        Shortcut shortcut;
        unsigned keycode = 0;  // 0 while the current layout has no such key
        unsigned mask = 0;
        std::vector<unsigned> lock_variants;  // the lock modifiers grabbed with it
        bool down = false;                    // between the press and its release
    };
    static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent*, gpointer self);
    static void on_keys_changed(GdkKeymap*, gpointer self);
    GdkFilterReturn on_key(unsigned keycode, unsigned state, bool press);
    // Grabs the shortcut's key at its code in the current layout.
    expected<void, std::string> grab(Grab& grab);
    void ungrab(const Grab& grab);
    void released(Grab& grab);
    static gboolean poll_keys(gpointer self);
    std::vector<unsigned> lock_variants() const;

    HotkeyHandler m_handler;
    bool m_installed = false;
    std::vector<Grab> m_grabs;
    guint m_poll = 0;  // watches a pressed shortcut's key until it is let go
    gulong m_keys_changed = 0;
};

}  // namespace revlane
