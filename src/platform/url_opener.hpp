#pragma once
// Opening a URL with the desktop's default application (the browser for http and
// https, the mail client for mailto). Callable from any thread.
#include <string>

#include "revlane/base/expected.hpp"

namespace revlane {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Returns the launcher's error text when no application could be started.
    virtual expected<void, std::string> open_url(const std::string& url) = 0;
};

}  // namespace revlane
