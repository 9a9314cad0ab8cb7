#pragma once
// The tray icon with its text menu, as the application sees it. The tray implementation
// shows the image and the entries and calls back with the chosen entry's identifier on
// the main thread.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "revlane/base/expected.hpp"

namespace revlane {

struct TrayMenuItem {
    std::string id;  // empty for a separator
    std::string label;
};

struct TrayError {
    enum class Kind { ImageUnreadable, Failed };
    Kind kind;
    std::string text;
};

class Tray {
public:
    virtual ~Tray() = default;
    virtual expected<void, TrayError> create(const std::filesystem::path& image, const std::vector<TrayMenuItem>& menu,
                                             std::function<void(const std::string& id)> on_item) = 0;
};

// A tray kept as a record, for tests: `choose` is a click on an entry.
class MemoryTray final : public Tray {
public:
    expected<void, TrayError> create(const std::filesystem::path& image, const std::vector<TrayMenuItem>& menu,
                                     std::function<void(const std::string& id)> on_item) override {
        m_image = image;
        m_menu = menu;
        m_on_item = std::move(on_item);
        return {};
    }
    const std::filesystem::path& image() const { return m_image; }
    const std::vector<TrayMenuItem>& menu() const { return m_menu; }
    void choose(const std::string& id) { m_on_item(id); }

private:
    std::filesystem::path m_image;
    std::vector<TrayMenuItem> m_menu;
    std::function<void(const std::string& id)> m_on_item;
};

}  // namespace revlane
