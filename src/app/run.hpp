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
// revlane:// URLs.
std::vector<std::string> restart_arguments(const std::vector<std::string>& command_line);

}  // namespace revlane
