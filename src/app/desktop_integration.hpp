#pragma once
// The desktop's ways in to the app: the global shortcut facility this session offers,
// the tray and launch at login.
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/global_hotkeys.hpp"
#include "platform/portal_hotkeys.hpp"

namespace revlane {

// The X11 grab on X11; on Wayland the desktop portal's global shortcuts where the
// session offers them. None otherwise (logged once): a desktop shortcut bound to
// `revlane` shows the palette through the second launch. REVLANE_HOTKEYS=portal picks
// the portal on X11 too. A portal that turns out unable to open a session hands its
// first registration to `on_unusable`, whose owner replaces it with
// `hotkeys_without_portal()`.
std::unique_ptr<GlobalHotkeys> make_global_hotkeys(PortalUnusable on_unusable);
// What a desktop without the portal gets: the X11 grab where there is X11 (and
// REVLANE_HOTKEYS does not ask for the portal), else none, logged as above.
std::unique_ptr<GlobalHotkeys> hotkeys_without_portal();

// Where the application's resources ("icons/tray.png") are: REVLANE_RESOURCE_DIR, else
// share/revlane under the installed program's prefix, else the source tree's packaging folder.
std::filesystem::path resource_directory();

// Quit from the tray or `revlane --quit`: ends the process with exit code 0 at once,
// without waiting for commands in flight. Nothing is saved first. `origin` is logged.
[[noreturn]] void quit_now(std::string_view origin = "the tray");

}  // namespace revlane
