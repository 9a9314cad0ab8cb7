#pragma once
// The window shell as the core sees it: windows addressed by label, and the event
// broadcast to every page. The GTK shell implements it for the app, an in-memory
// shell for the headless host. Every method but broadcast runs on the main thread.
#include <functional>
#include <string>
#include <string_view>

#include "core/events.hpp"
#include "revlane/base/expected.hpp"

namespace revlane {

enum class WindowKind {
    Palette,  // frameless, transparent, on top, no taskbar entry; hides on focus loss and on close
    Plain,    // titled, centred, not resizable; destroyed when closed
};

// What happens to a window that the application may want to react to.
enum class WindowEvent { CloseRequested, FocusLost, FocusGained };
// Runs on the main thread. A palette hides itself on focus loss and on a close
// request, then reports it; another window with a handler has a close request
// cancelled and left to the handler. Focus loss is reported only when the window is
// still inactive 100 ms later (showing a window and grabbing a key both send a
// passing focus-out).
using WindowEventHandler = std::function<void(WindowEvent)>;

struct WindowOptions {
    WindowKind kind = WindowKind::Plain;
    std::string label;
    std::string title;
    std::string page_path;
    std::string init_script;  // runs in the main frame before the page's own scripts
    int width = 800;
    int height = 600;
};

class WindowShell : public EventSink {
public:
    // Each returns the shell's own error text on failure.
    virtual expected<void, std::string> create_window(const WindowOptions& options) = 0;  // created hidden
    virtual bool has_window(std::string_view label) const = 0;
    virtual expected<bool, std::string> is_visible(std::string_view label) const = 0;
    // `activation_token` is the desktop's permission to take the focus that came with the
    // user's request (a launch's startup id or xdg-activation token), if any.
    virtual expected<void, std::string> show(std::string_view label, std::string_view activation_token = {}) = 0;
    virtual expected<void, std::string> hide(std::string_view label) = 0;
    virtual expected<void, std::string> focus(std::string_view label) = 0;
    virtual void set_event_handler(std::string_view label, WindowEventHandler handler) = 0;
};

}  // namespace revlane
