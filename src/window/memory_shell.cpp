/*
 * Keeps windows as plain records in a list, with no display behind them. Methods look a window up
 * by its label while holding m_mutex; show, hide, focus and is_visible answer an unknown label
 * with an error, while close and set_event_handler pass over it. Calls go out in two ways, to a
 * window's handler on close and to the listener on broadcast, and neither is made under the lock.
 */
#include "window/memory_shell.hpp"

#include <algorithm>

namespace revlane {

namespace {
std::string missing(std::string_view label) { return "no window labelled " + std::string(label); }
}  // namespace

// The caller must hold m_mutex, and the pointer is good only until the list changes or the lock is
// released.
MemoryShell::Window* MemoryShell::find(std::string_view label) {
    auto it = std::find_if(m_windows.begin(), m_windows.end(), [&](const Window& w) { return w.options.label == label; });
    return it == m_windows.end() ? nullptr : &*it;
}

const MemoryShell::Window* MemoryShell::find(std::string_view label) const {
    return const_cast<MemoryShell*>(this)->find(label);
}

// Returns a copy, so the caller can read it without the lock while the shell goes on changing.
std::vector<MemoryShell::Window> MemoryShell::windows() const {
    std::lock_guard lock(m_mutex);
    return m_windows;
}

void MemoryShell::close(std::string_view label) {
    WindowEventHandler handler;
    {
        std::lock_guard lock(m_mutex);
        auto* window = find(label);
        if (!window) return;
        handler = window->handler;
        // Without a handler the window is removed here. With one it stays, and the handler decides
        // what becomes of it.
        if (!handler) std::erase_if(m_windows, [&](const Window& w) { return w.options.label == label; });
    }
    // Outside the lock: the handler calls back into the shell.
    if (handler) handler(WindowEvent::CloseRequested);
}

void MemoryShell::set_event_handler(std::string_view label, WindowEventHandler handler) {
    std::lock_guard lock(m_mutex);
    if (auto* window = find(label)) window->handler = std::move(handler);
}

expected<void, std::string> MemoryShell::create_window(const WindowOptions& options) {
    std::lock_guard lock(m_mutex);
    if (find(options.label)) return unexpected("a window with label `" + options.label + "` already exists");
    m_windows.push_back(Window{options});
    return {};
}

bool MemoryShell::has_window(std::string_view label) const {
    std::lock_guard lock(m_mutex);
    return find(label) != nullptr;
}

expected<bool, std::string> MemoryShell::is_visible(std::string_view label) const {
    std::lock_guard lock(m_mutex);
    const auto* window = find(label);
    if (!window) return unexpected(missing(label));
    return window->visible;
}

expected<void, std::string> MemoryShell::show(std::string_view label, std::string_view) {
    std::lock_guard lock(m_mutex);
    auto* window = find(label);
    if (!window) return unexpected(missing(label));
    window->visible = true;
    return {};
}

expected<void, std::string> MemoryShell::hide(std::string_view label) {
    std::lock_guard lock(m_mutex);
    auto* window = find(label);
    if (!window) return unexpected(missing(label));
    // A hidden window cannot keep the focus; showing it again does not bring the focus back.
    window->visible = window->focused = false;
    return {};
}

expected<void, std::string> MemoryShell::focus(std::string_view label) {
    std::lock_guard lock(m_mutex);
    auto* window = find(label);
    if (!window) return unexpected(missing(label));
    // Cleared everywhere first, so at most one window has the focus. An unknown label has returned
    // by now and leaves the focus where it was.
    for (auto& other : m_windows) other.focused = false;
    window->focused = true;
    return {};
}

expected<void, std::string> MemoryShell::broadcast(std::string_view name, const std::string& payload_json) {
    if (m_listener) m_listener(name, payload_json);
    return {};
}

}  // namespace revlane
