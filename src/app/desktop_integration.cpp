/*
 * Chooses the session's global shortcut facility, finds the resource folder and ends the process
 * on request. The choice prefers an X11 grab, then the portal on the session bus, then nothing;
 * the last step is also the entry point for a caller whose portal failed later.
 */
#include "app/desktop_integration.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/portal_hotkeys.hpp"
#include "platform/x11_hotkeys.hpp"
#include "revlane/base/log.hpp"

#ifndef REVLANE_SOURCE_RESOURCES
#define REVLANE_SOURCE_RESOURCES ""
#endif

namespace revlane {

namespace {

// REVLANE_HOTKEYS=portal: the session is treated as a Wayland one, without the X11 grab.
bool x11_grab_wanted() {
    // Only the exact value `portal` turns the grab off; any other value, like an unset variable,
    // leaves the decision to whether X11 is available.
    const char* choice = std::getenv("REVLANE_HOTKEYS");
    return !(choice && std::string_view(choice) == "portal") && X11Hotkeys::available();
}

}  // namespace

std::unique_ptr<GlobalHotkeys> make_global_hotkeys(PortalUnusable on_unusable) {
    if (x11_grab_wanted()) return std::make_unique<X11Hotkeys>();
    // The error is not collected: without a session bus the pointer is null and the choice falls
    // through to the facilities that need no portal.
    g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus && PortalHotkeys::available(bus)) {
        log::get(log::window)->debug("Hotkey -> using the desktop portal's global shortcuts");
        return std::make_unique<PortalHotkeys>(bus, std::move(on_unusable));
    }
    return hotkeys_without_portal();
}

std::unique_ptr<GlobalHotkeys> hotkeys_without_portal() {
    if (x11_grab_wanted()) return std::make_unique<X11Hotkeys>();
    log::get(log::window)->info(
        "Hotkey -> this desktop offers no global shortcut to applications: bind a desktop shortcut to `revlane` "
        "to show the palette");
    return nullptr;
}

std::filesystem::path resource_directory() {
    // An empty variable counts as unset, while a set one is returned without checking that the
    // folder exists.
    if (const char* dir = std::getenv("REVLANE_RESOURCE_DIR"); dir && *dir) return dir;
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const auto installed = (program.parent_path() / REVLANE_PREFIX_FROM_PROGRAM / "share" / "revlane").lexically_normal();
        // The tray icon stands for the whole folder, so a program run from a build tree, with no
        // such file under its prefix, moves on to the source resources.
        if (std::filesystem::exists(installed / "icons" / "tray.png", error)) return installed;
    }
    return REVLANE_SOURCE_RESOURCES;
}

void quit_now(std::string_view origin) {
    log::get(log::lib)->info("Quit from {}", origin);
    // `_exit` runs no destructors or exit handlers and leaves stdio buffers unwritten, so the
    // loggers and then all output streams are flushed by hand first.
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) { logger->flush(); });
    std::fflush(nullptr);
    ::_exit(0);
}

}  // namespace revlane
