/*
 * Turns each registered shortcut into an entry in m_grabs that records what the X server was asked
 * for: a key code, a modifier mask and the lock variants. Key events come in through a filter on
 * the root window, which matches them against those entries. A press marks its entry down and
 * starts a timer; the release event or the timer clears the mark, and the handler is told of both
 * changes. When the keyboard mapping changes, entries that no longer fit are released and grabbed
 * anew. install has to succeed before register_shortcut can.
 */
#include "platform/x11_hotkeys.hpp"

// Before Xlib, whose `None` macro would replace a name in it.
#include "revlane/base/log.hpp"

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#include <algorithm>

namespace revlane {
namespace {

// The modifiers that tell one shortcut from another. Lock bits and pointer buttons lie outside it,
// so an event's state is masked with it before it is compared.
constexpr unsigned kModifierMask = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

unsigned x_mask(std::uint8_t modifiers) {
    unsigned mask = 0;
    if (modifiers & kShift) mask |= ShiftMask;
    if (modifiers & kCtrl) mask |= ControlMask;
    if (modifiers & kAlt) mask |= Mod1Mask;
    if (modifiers & kCmd) mask |= Mod4Mask;
    return mask;
}

Display* x_display() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

// The key's code in the current layout; 0 when the layout has no such key.
unsigned keycode_of(const Shortcut& shortcut) {
    const KeySym keysym = XStringToKeysym(std::string(shortcut.keysym()).c_str());
    return keysym == NoSymbol ? 0 : XKeysymToKeycode(x_display(), keysym);
}

}  // namespace

// The default display is null when GDK has opened none, so that is tested before its type.
bool X11Hotkeys::available() {
    GdkDisplay* display = gdk_display_get_default();
    return display && GDK_IS_X11_DISPLAY(display);
}

X11Hotkeys::~X11Hotkeys() {
    // Comes before the early return below: the timer's callback holds this object's pointer,
    // whatever the state of the display.
    if (m_poll) g_source_remove(m_poll);
    if (!m_installed || !available()) return;
    if (m_keys_changed)
        g_signal_handler_disconnect(gdk_keymap_get_for_display(gdk_display_get_default()), m_keys_changed);
    for (const auto& grab : m_grabs) ungrab(grab);
    gdk_window_remove_filter(gdk_get_default_root_window(), &X11Hotkeys::filter, this);
}

expected<void, std::string> X11Hotkeys::install(HotkeyHandler handler) {
    if (!available()) return unexpected(std::string("global shortcuts need an X11 display"));
    m_handler = std::move(handler);
    // A later install swaps only the handler. The filter and the signal are attached once, to
    // match the single detachment in the destructor.
    if (!m_installed) {
        gdk_window_add_filter(gdk_get_default_root_window(), &X11Hotkeys::filter, this);
        // GDK follows the server's mapping notices (MappingNotify and XKB's own) and
        // tells its keymap's listeners once it has taken the new mapping in.
        m_keys_changed = g_signal_connect(gdk_keymap_get_for_display(gdk_display_get_default()), "keys-changed",
                                          G_CALLBACK(&X11Hotkeys::on_keys_changed), this);
    }
    m_installed = true;
    return {};
}

// Every combination of the lock modifiers, once each: a layout without a NumLock or
// ScrollLock modifier gives fewer.
std::vector<unsigned> X11Hotkeys::lock_variants() const {
    const unsigned locks[] = {LockMask, XkbKeysymToModifiers(x_display(), XK_Num_Lock),
                              XkbKeysymToModifiers(x_display(), XK_Scroll_Lock)};
    std::vector<unsigned> variants{0};
    for (unsigned lock : locks) {
        // With CapsLock at 2, NumLock at 16 and no ScrollLock modifier, the list grows from 0 to
        // 0, 2 and then to 0, 2, 16, 18.
        if (lock == 0 || (lock & kModifierMask)) continue;  // a lock on Shift or Super would change the combination
        // Fixed before the loop, which appends to the list it reads. Two locks that share a bit
        // add nothing the second time.
        const std::size_t count = variants.size();
        for (std::size_t i = 0; i < count; ++i)
            if (std::find(variants.begin(), variants.end(), variants[i] | lock) == variants.end())
                variants.push_back(variants[i] | lock);
    }
    return variants;
}

void X11Hotkeys::register_shortcut(const Shortcut& shortcut, ShortcutRegistered done) {
    if (!m_installed) return done(unexpected(std::string("the global shortcut handler is not installed")));
    // Registering twice succeeds without a second entry, so one unregister is enough to release
    // the keys.
    if (is_registered(shortcut)) return done({});
    Grab added{shortcut};
    added.mask = x_mask(shortcut.modifiers());
    if (auto grabbed = grab(added); !grabbed) return done(unexpected(grabbed.error()));
    // Stored only after the grab succeeded, so a refused shortcut is not reported as registered.
    m_grabs.push_back(added);
    done({});
}

expected<void, std::string> X11Hotkeys::grab(Grab& grab) {
    Display* display = x_display();
    const unsigned keycode = keycode_of(grab.shortcut);
    // Code 0 marks an entry that holds no grab: ungrab skips it, and on_keys_changed tries it
    // again at the next mapping change.
    grab.keycode = 0;
    if (keycode == 0)
        return unexpected("the key " + std::string(grab.shortcut.key_name()) + " is not on this keyboard");
    grab.keycode = keycode;
    grab.lock_variants = lock_variants();
    GdkDisplay* gdk_display = gdk_display_get_default();
    gdk_x11_display_error_trap_push(gdk_display);
    for (unsigned lock : grab.lock_variants)
        XGrabKey(display, int(keycode), grab.mask | lock, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
    // XGrabKey has no reply, and a refusal arrives later as an error. The round trip brings it in
    // while the trap is still set.
    XSync(display, False);
    const int error = gdk_x11_display_error_trap_pop(gdk_display);
    if (error == 0) return {};
    // Some variants may have been granted before the refusal.
    ungrab(grab);
    // Only after ungrab, which needs the code to release the variants already granted.
    grab.keycode = 0;
    const std::string text = grab.shortcut.text();
    if (error == BadAccess) return unexpected(text + " is already taken by another application");
    return unexpected("the X server refused to grab " + text + " (X error " + std::to_string(error) + ")");
}

// The layout changed (another layout chosen, a key remapped): each shortcut's key may
// have another code now, and the lock modifiers other bits.
void X11Hotkeys::on_keys_changed(GdkKeymap*, gpointer data) {
    auto* self = static_cast<X11Hotkeys*>(data);
    for (auto& grab : self->m_grabs) {
        const bool unmoved = keycode_of(grab.shortcut) == grab.keycode && self->lock_variants() == grab.lock_variants;
        if (grab.keycode != 0 && unmoved) continue;
        // The old grab goes first, because grab overwrites the code and lock variants that are
        // needed to release it. If the new grab fails, the entry stays in the list with code 0.
        self->ungrab(grab);
        if (auto grabbed = self->grab(grab); !grabbed)
            log::get(log::window)->error("Hotkey -> {} after the keyboard layout changed: {}", grab.shortcut.text(),
                                         grabbed.error());
        else
            log::get(log::window)->debug("Hotkey -> {} grabbed again at key code {}", grab.shortcut.text(),
                                         grab.keycode);
    }
}

expected<void, std::string> X11Hotkeys::unregister_shortcut(const Shortcut& shortcut) {
    auto found = std::find_if(m_grabs.begin(), m_grabs.end(), [&](const Grab& g) { return g.shortcut == shortcut; });
    // An unknown shortcut counts as success, so unregistering twice does no harm.
    if (found == m_grabs.end()) return {};
    ungrab(*found);
    m_grabs.erase(found);
    return {};
}

bool X11Hotkeys::is_registered(const Shortcut& shortcut) const {
    return std::any_of(m_grabs.begin(), m_grabs.end(), [&](const Grab& g) { return g.shortcut == shortcut; });
}

// Uses the variants stored at grab time, not the current ones, since the lock modifiers may have
// moved to other bits in between.
void X11Hotkeys::ungrab(const Grab& grab) {
    if (grab.keycode == 0) return;
    Display* display = x_display();
    GdkDisplay* gdk_display = gdk_display_get_default();
    gdk_x11_display_error_trap_push(gdk_display);
    for (unsigned lock : grab.lock_variants)
        XUngrabKey(display, int(grab.keycode), grab.mask | lock, DefaultRootWindow(display));
    XSync(display, False);
    gdk_x11_display_error_trap_pop_ignored(gdk_display);
}

GdkFilterReturn X11Hotkeys::filter(GdkXEvent* xevent, GdkEvent*, gpointer self) {
    auto* event = static_cast<XEvent*>(xevent);
    if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
    return static_cast<X11Hotkeys*>(self)->on_key(event->xkey.keycode, event->xkey.state, event->type == KeyPress);
}

GdkFilterReturn X11Hotkeys::on_key(unsigned keycode, unsigned state, bool press) {
    for (auto& grab : m_grabs) {
        if (grab.keycode != keycode) continue;
        if (press) {
            // Ctrl+Shift with NumLock on Mod2 arrives as state 21 (4 + 1 + 16); the mask leaves 5,
            // which equals the stored mask. An extra Alt would leave 13 and not match.
            if ((state & kModifierMask) != grab.mask) continue;
            // Done ahead of the repeat test, so that a repeated press lets go of the keyboard too.
            XUngrabKeyboard(x_display(), CurrentTime);
            if (grab.down) return GDK_FILTER_REMOVE;  // a held key repeats its press
            grab.down = true;
            if (!m_poll) m_poll = g_timeout_add(15, &X11Hotkeys::poll_keys, this);
            // A copy, because the handler may unregister the shortcut and so destroy the entry
            // that grab refers to.
            const Shortcut shortcut = grab.shortcut;
            if (m_handler) m_handler(shortcut, HotkeyState::Pressed, {});
            return GDK_FILTER_REMOVE;
        }
        // People let go of the modifiers first, so a release is matched on the key alone.
        if (!grab.down) continue;
        released(grab);
        return GDK_FILTER_REMOVE;
    }
    return GDK_FILTER_CONTINUE;
}

// Reached from the release event or from the timer, whichever notices first. The mark is cleared
// before the handler runs, so the other one passes over the entry and the release is reported
// once.
void X11Hotkeys::released(Grab& grab) {
    grab.down = false;
    const Shortcut shortcut = grab.shortcut;
    if (m_handler) m_handler(shortcut, HotkeyState::Released, {});
}

gboolean X11Hotkeys::poll_keys(gpointer data) {
    auto* self = static_cast<X11Hotkeys*>(data);
    char keys[32];
    XQueryKeymap(x_display(), keys);
    bool any_down = false;
    for (std::size_t i = 0; i < self->m_grabs.size(); ++i) {
        auto& grab = self->m_grabs[i];
        if (!grab.down) continue;
        // The 32 bytes hold one bit for each of 256 key codes: code 38 is bit 6 of byte 4.
        if (keys[grab.keycode / 8] & (1 << (grab.keycode % 8))) {
            any_down = true;
            continue;
        }
        self->released(grab);
        break;  // the handler may have changed the grabs; look again at the next tick
    }
    // The loop may have stopped early, so entries it did not reach are counted by their marks; the
    // timer must go on while one is still down.
    for (const auto& grab : self->m_grabs) any_down = any_down || grab.down;
    if (any_down) return G_SOURCE_CONTINUE;
    // Cleared so that the next press starts a new timer and the destructor does not remove a
    // source that is gone.
    self->m_poll = 0;
    return G_SOURCE_REMOVE;
}

}  // namespace revlane
