#pragma once
// Global shortcuts on X11: a passive key grab on the root window for each combination,
// in four variants so that it fires with NumLock and CapsLock on. Press and release
// are reported apart; a held key's repeated presses are not.
#include <X11/Xlib.h>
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
    expected<void, std::string> register_shortcut(const Shortcut& shortcut) override;
    expected<void, std::string> unregister_shortcut(const Shortcut& shortcut) override;
    bool is_registered(const Shortcut& shortcut) const override;

private:
    struct Grab {
        Shortcut shortcut;
        KeyCode keycode;
        unsigned mask;
        bool down = false;  // between the press and its release
    };
    static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent*, gpointer self);
    GdkFilterReturn on_key(const XKeyEvent& event, bool press);
    void ungrab(const Grab& grab);
    std::vector<unsigned> lock_variants() const;

    HotkeyHandler m_handler;
    bool m_installed = false;
    std::vector<Grab> m_grabs;
};

}  // namespace revlane
