#pragma once
// The desktop program: one instance per user session, GTK windows with the pages,
// the start-up sequence and the second launch.
#include <optional>
#include <string>
#include <vector>

namespace revlane {

struct AppConfig;
struct GtkShellOptions;

int run(int argc, char** argv);

// How the program's window shell is set up: the pages, WebKit's directories under the
// application's own XDG directories, and the page-console switch of the tests.
GtkShellOptions desktop_shell_options(const AppConfig& config);

// The "deep-link://new-url" payload for a launch's arguments: the JSON array of every
// argument that is a revlane:// URL, or nothing when there is none.
std::optional<std::string> deep_link_payload(const std::vector<std::string>& arguments);

// The command line of a restart: the first one, program name included, without its
// revlane:// URLs and without `--settings` or `--quit`, which that launch asked for once.
std::vector<std::string> restart_arguments(const std::vector<std::string>& command_line);

// What a launch asks of Revlane: the palette (or the setup window while signed out),
// Settings with `--settings`, the end of the running program with `--quit`.
enum class LaunchAction { ShowApp, OpenSettings, Quit };
LaunchAction launch_action(const std::vector<std::string>& arguments);

// Of the tokens a launch brought, the one the display understands: the xdg-activation
// token on Wayland, the startup notification id on X11, else whichever came.
std::string activation_token_for(bool wayland, const std::string& activation_token, const std::string& startup_id);

}  // namespace revlane
