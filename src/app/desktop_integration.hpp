#pragma once
// The desktop's ways in to the app: the global shortcut facility this session offers,
// the tray and launch at login.
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/global_hotkeys.hpp"

namespace revlane {

// The X11 grab on X11; on Wayland the desktop portal's global shortcuts where the
// session offers them. None otherwise (logged once): a desktop shortcut bound to
// `revlane` shows the palette through the second launch. REVLANE_HOTKEYS=portal picks
// the portal on X11 too.
std::unique_ptr<GlobalHotkeys> make_global_hotkeys();

// Where the application's resources ("icons/tray.png") are: REVLANE_RESOURCE_DIR, else
// share/revlane under the installed program's prefix, else the source tree's packaging folder.
std::filesystem::path resource_directory();

// Quit from the tray or `revlane --quit`: ends the process with exit code 0 at once,
// without waiting for commands in flight. Nothing is saved first. `origin` is logged.
[[noreturn]] void quit_now(std::string_view origin = "the tray");

}  // namespace revlane
