#pragma once
// Launch at login as the operating system keeps it. Nothing is cached: every call asks
// the system again. Failures are the facility's own text.
#include <string>

#include "revlane/base/expected.hpp"

namespace revlane {

class Autostart {
public:
    virtual ~Autostart() = default;
    virtual expected<bool, std::string> is_enabled() = 0;
    virtual expected<void, std::string> enable() = 0;
    virtual expected<void, std::string> disable() = 0;
};

}  // namespace revlane
