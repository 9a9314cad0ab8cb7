#include "platform/ayatana_tray.hpp"

#include <libayatana-appindicator/app-indicator.h>

#include <memory>
#include <string>

#include "revlane/base/log.hpp"

// After the log header: Xlib's macros (None) would rename its names.
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace revlane {
namespace {

constexpr const char* kItemId = "revlane-tray-item-id";

// The indicator without a StatusNotifier host falls back to an XEmbed tray icon, which
// exists on X11 only: elsewhere GTK's status icon has no tray widget to draw in, and
// each icon change is refused with a critical. There the fallback is no icon at all.
struct RevlaneIndicator {
    AppIndicator parent;
};
struct RevlaneIndicatorClass {
    AppIndicatorClass parent_class;
};

G_DEFINE_TYPE(RevlaneIndicator, revlane_indicator, APP_INDICATOR_TYPE)

GtkStatusIcon* fall_back_to_x11_tray_only(AppIndicator* indicator) {
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(gdk_display_get_default()))
        return APP_INDICATOR_CLASS(revlane_indicator_parent_class)->fallback(indicator);
#endif
    (void)indicator;
    return nullptr;
}

void revlane_indicator_class_init(RevlaneIndicatorClass* klass) {
    APP_INDICATOR_CLASS(klass)->fallback = fall_back_to_x11_tray_only;
}

void revlane_indicator_init(RevlaneIndicator*) {}


// An XEmbed system tray owns the selection _NET_SYSTEM_TRAY_S<screen>.
bool xembed_tray_present() {
#ifdef GDK_WINDOWING_X11
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const int screen = gdk_x11_screen_get_screen_number(gdk_display_get_default_screen(display));
    G_GNUC_END_IGNORE_DEPRECATIONS
    const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
    Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
    return XGetSelectionOwner(xdisplay, XInternAtom(xdisplay, selection.c_str(), False)) != None;
#else
    return false;
#endif
}

}  // namespace

void AyatanaTray::find_host(GDBusConnection* bus, std::function<void(bool shown)> done) {
    if (xembed_tray_present()) return done(true);
    if (!bus) return done(false);
    using Done = std::function<void(bool)>;
    g_dbus_connection_call(
        bus, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered"),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Done> done(static_cast<Done*>(data));
            // No watcher on the bus answers with an error: no host either.
            g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
            g_autoptr(GVariant) value = nullptr;
            if (reply) g_variant_get(reply, "(v)", &value);
            const bool registered =
                value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
            (*done)(registered);
        },
        new Done(std::move(done)));
}

AyatanaTray::~AyatanaTray() {
    if (m_indicator) g_signal_handlers_disconnect_by_data(m_indicator, this);
    if (m_menu) {
        gtk_container_foreach(
            GTK_CONTAINER(m_menu), [](GtkWidget* item, gpointer self) { g_signal_handlers_disconnect_by_data(item, self); },
            this);
        g_object_unref(m_menu);
    }
    if (m_indicator) g_object_unref(m_indicator);
}

expected<void, TrayError> AyatanaTray::create(const std::filesystem::path& image, const std::vector<TrayMenuItem>& menu,
                                              std::function<void(const std::string& id)> on_item) {
    // The image is handed to the host by its path; loading it here proves it is an image.
    g_autoptr(GError) error = nullptr;
    g_autoptr(GdkPixbuf) pixbuf = gdk_pixbuf_new_from_file(image.c_str(), &error);
    if (!pixbuf) return unexpected(TrayError{TrayError::Kind::ImageUnreadable, error->message});

    m_on_item = std::move(on_item);
    m_menu = gtk_menu_new();
    g_object_ref_sink(m_menu);
    GtkWidget* show_item = nullptr;
    for (const auto& entry : menu) {
        GtkWidget* item = entry.id.empty() ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(entry.label.c_str());
        if (!entry.id.empty()) {
            g_object_set_data_full(G_OBJECT(item), kItemId, g_strdup(entry.id.c_str()), g_free);
            g_signal_connect(item, "activate", G_CALLBACK(&AyatanaTray::on_activate), this);
            if (!show_item) show_item = item;
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(m_menu), item);
    }
    gtk_widget_show_all(m_menu);

    // As app_indicator_new makes it, of the type above.
    auto* indicator = APP_INDICATOR(g_object_new(revlane_indicator_get_type(), "id", "revlane", "category",
                                                 "ApplicationStatus", "icon-name", image.c_str(), nullptr));
    if (!indicator) return unexpected(TrayError{TrayError::Kind::Failed, "unable to create the tray icon"});
    m_indicator = G_OBJECT(indicator);
    g_signal_connect(indicator, "connection-changed", G_CALLBACK(&AyatanaTray::on_connection_changed), this);
    app_indicator_set_menu(indicator, GTK_MENU(m_menu));
    // A middle click on the icon shows the app, where the host supports it.
    if (show_item) app_indicator_set_secondary_activate_target(indicator, show_item);
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
    return {};
}

void AyatanaTray::on_activate(GtkMenuItem* item, gpointer self) {
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kItemId));
    auto* tray = static_cast<AyatanaTray*>(self);
    if (id && tray->m_on_item) tray->m_on_item(id);
}

void AyatanaTray::on_connection_changed(GObject*, gboolean connected, gpointer self) {
    auto* tray = static_cast<AyatanaTray*>(self);
    if (connected) {
        log::get(log::lib)->debug("Tray -> registered with the StatusNotifier host");
        return;
    }
    if (tray->m_told_no_host) return;
    tray->m_told_no_host = true;
    log::get(log::lib)->info(
        "Tray -> no StatusNotifier host: the icon goes to an XEmbed system tray if there is one; the palette "
        "stays reachable by the shortcut and by launching revlane again");
}

}  // namespace revlane
