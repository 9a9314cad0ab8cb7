#include "platform/gio_url_opener.hpp"

#include <gio/gio.h>

namespace revlane {

expected<void, std::string> GioUrlOpener::open_url(const std::string& url) {
    g_autoptr(GError) error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error))
        return unexpected(std::string(error ? error->message : "no application to open the URL"));
    return {};
}

}  // namespace revlane
