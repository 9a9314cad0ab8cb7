#pragma once
// Ending and restarting the process. The restart replaces the running process with
// the installed program, keeping its arguments and environment.
#include <functional>
#include <string>

namespace revlane {

class ProcessControl {
public:
    virtual ~ProcessControl() = default;
    // Does not return when it succeeds; otherwise returns why the restart failed.
    virtual std::string restart() = 0;
};

}  // namespace revlane
