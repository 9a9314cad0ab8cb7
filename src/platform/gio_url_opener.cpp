/*
 * Opens a URL with the application GIO picks for it, either blocking with a launch context of its
 * own or asynchronously with the caller's, after removing the withheld environment variables from
 * that context.
 */
#include "platform/gio_url_opener.hpp"

#include <memory>

namespace revlane {

void GioUrlOpener::withhold(GAppLaunchContext* context) const {
    for (const auto& name : m_withheld) g_app_launch_context_unsetenv(context, name.c_str());
}

expected<void, std::string> GioUrlOpener::open_url(const std::string& url) {
    g_autoptr(GAppLaunchContext) context = g_app_launch_context_new();
    withhold(context);
    g_autoptr(GError) error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), context, &error))
        return unexpected(std::string(error ? error->message : "no application to open the URL"));
    return {};
}

void GioUrlOpener::open_url_async(const std::string& url, GAppLaunchContext* context, Done done) const {
    // Changes the caller's own context, so the variables stay unset for whatever else is launched
    // with it.
    withhold(context);
    g_app_info_launch_default_for_uri_async(
        url.c_str(), context, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            // Takes back the callback allocated below, so that it is freed after it has run, on
            // success and failure alike.
            std::unique_ptr<Done> done(static_cast<Done*>(data));
            g_autoptr(GError) error = nullptr;
            if (g_app_info_launch_default_for_uri_finish(result, &error))
                (*done)({});
            else
                (*done)(unexpected(std::string(error ? error->message : "no application to open the URL")));
        },
        new Done(std::move(done)));
}

}  // namespace revlane
