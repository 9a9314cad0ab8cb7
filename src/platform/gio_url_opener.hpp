#pragma once
// The default application as GIO finds it: the desktop's mimeapps.list for the URL's
// scheme (x-scheme-handler/https, ...), the same choice xdg-open makes.
#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/url_opener.hpp"

namespace revlane {

class GioUrlOpener final : public UrlOpener {
public:
    // `withheld` names environment variables of this process that the opened
    // application must not inherit.
    explicit GioUrlOpener(std::vector<std::string> withheld = {}) : m_withheld(std::move(withheld)) {}

    expected<void, std::string> open_url(const std::string& url) override;

    // On the main thread: opens the URL with a launch context (the desktop's, carrying
    // the time of the user's key press or click, so that a window manager preventing
    // focus stealing lets the opened application come to the front). `done` runs on
    // the main thread once the application was started or could not be.
    using Done = std::function<void(expected<void, std::string>)>;
    void open_url_async(const std::string& url, GAppLaunchContext* context, Done done) const;

private:
    void withhold(GAppLaunchContext* context) const;

    std::vector<std::string> m_withheld;
};

}  // namespace revlane
