#pragma once
// A window shell without a display: windows are records that can be created, shown,
// hidden and focused. It serves the headless host and tests of the core.
#include <functional>
#include <mutex>
#include <vector>

#include "platform/window_shell.hpp"

namespace revlane {

class MemoryShell final : public WindowShell {
public:
    using EventListener = std::function<void(std::string_view name, const std::string& payload_json)>;
    explicit MemoryShell(EventListener listener = {}) : m_listener(std::move(listener)) {}

    struct Window {
        WindowOptions options;
        bool visible = false;
        bool focused = false;
        WindowEventHandler handler;
    };
    std::vector<Window> windows() const;
    // What the user's close button does: a window with an event handler leaves it to
    // the handler (the palette hides), other windows are destroyed.
    void close(std::string_view label);

    expected<void, std::string> create_window(const WindowOptions& options) override;
    bool has_window(std::string_view label) const override;
    expected<bool, std::string> is_visible(std::string_view label) const override;
    expected<void, std::string> show(std::string_view label, std::string_view activation_token = {}) override;
    expected<void, std::string> hide(std::string_view label) override;
    expected<void, std::string> focus(std::string_view label) override;
    void set_event_handler(std::string_view label, WindowEventHandler handler) override;
    expected<void, std::string> broadcast(std::string_view name, const std::string& payload_json) override;

private:
    Window* find(std::string_view label);
    const Window* find(std::string_view label) const;

    mutable std::mutex m_mutex;
    std::vector<Window> m_windows;
    EventListener m_listener;
};

}  // namespace revlane
