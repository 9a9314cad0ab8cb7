#pragma once
// The tray as a StatusNotifierItem through Ayatana AppIndicator, with its menu exported
// over D-Bus (com.canonical.dbusmenu). Without a StatusNotifier host the library falls
// back to an XEmbed tray icon; with neither the application works on without a tray.
// Whether a left click opens the menu is up to the host.
#include <gtk/gtk.h>

#include "platform/tray.hpp"

namespace revlane {

class AyatanaTray final : public Tray {
public:
    AyatanaTray() = default;
    ~AyatanaTray() override;
    AyatanaTray(const AyatanaTray&) = delete;
    AyatanaTray& operator=(const AyatanaTray&) = delete;

    expected<void, TrayError> create(const std::filesystem::path& image, const std::vector<TrayMenuItem>& menu,
                                     std::function<void(const std::string& id)> on_item) override;

    // Whether the desktop shows tray icons at all: a StatusNotifier host registered with
    // the watcher on `bus`, or on X11 an XEmbed system tray. `done` gets the answer on
    // the main thread; the watcher is asked, never started.
    static void find_host(GDBusConnection* bus, std::function<void(bool shown)> done);

private:
    static void on_activate(GtkMenuItem* item, gpointer self);
    static void on_connection_changed(GObject*, gboolean connected, gpointer self);

    GObject* m_indicator = nullptr;
    GtkWidget* m_menu = nullptr;
    std::function<void(const std::string& id)> m_on_item;
    bool m_told_no_host = false;
};

}  // namespace revlane
