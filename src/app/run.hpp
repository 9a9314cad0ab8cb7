#pragma once
// The desktop program: one instance per user session, GTK windows with the pages,
// the start-up sequence and the second launch.
#include <optional>
#include <string>
#include <vector>

namespace revlane {

int run(int argc, char** argv);

// The "deep-link://new-url" payload for a launch's arguments: the JSON array of every
// argument that is a revlane:// URL, or nothing when there is none.
std::optional<std::string> deep_link_payload(const std::vector<std::string>& arguments);

}  // namespace revlane
