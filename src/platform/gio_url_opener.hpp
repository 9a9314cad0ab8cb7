#pragma once
// The default application as GIO finds it: the desktop's mimeapps.list for the URL's
// scheme (x-scheme-handler/https, ...), the same choice xdg-open makes.
#include "platform/url_opener.hpp"

namespace revlane {

class GioUrlOpener final : public UrlOpener {
public:
    expected<void, std::string> open_url(const std::string& url) override;
};

}  // namespace revlane
