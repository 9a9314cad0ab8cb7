#include "app/startup.hpp"

#include <cstdio>
#include <cstdlib>

#include "window/windows.hpp"

namespace revlane {
namespace {

std::filesystem::path log_directory() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return std::filesystem::path(data) / "dev.revlane.app" / "logs";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "dev.revlane.app" / "logs";
    return std::filesystem::temp_directory_path() / "dev.revlane.app" / "logs";
}

}  // namespace

expected<std::unique_ptr<AppState>, FatalError> build_app_state(const PlatformServices& services) {
    auto vault = services.open_vault();
    if (!vault) return unexpected(FatalError{"vault should build"});

    // Any failure to read the token means that none is held; it is not reported.
    std::optional<std::string> token;
    if (auto stored = (*vault)->read_token()) token = std::move(*stored);

    const auto config_directory = resolve_config_directory();
    // Logging starts with the configuration directory known, so that the start-up's
    // own records reach every destination.
    log::init({services.console, log_directory() / "revlane.log", config_directory / "revlane.log"});
    auto settings = SettingsStore::load(config_directory);

    auto config = services.config ? *services.config : AppConfig::from_environment();
    auto github = std::make_unique<github::ApiClient>(
        github::ApiClientOptions{.endpoints = {config.endpoints.graphql_endpoint, config.endpoints.rest_base_url}},
        std::move(token));
    auto state = std::make_unique<AppState>(std::move(config), std::move(*vault), std::move(settings),
                                            std::move(github), services.main_thread, services.shell);
    state->url_opener = services.url_opener;
    log::get(log::lib)->info("Starting APP");
    return state;
}

expected<void, WindowError> run_setup_step(AppState& state) {
    if (state.github->has_token()) {
        log::get(log::window)->debug("No need to do setup");
        if (auto created = create_palette_window(state); !created) return created;
    } else {
        log::get(log::window)->debug("should do setup");
        if (auto created = create_plain_window(state, kSetupWindow); !created) return created;
    }
    return {};
}

void on_deep_link_payload(AppState& state, const std::string& payload_json) {
    auto payload = parse_json(payload_json);
    if (!payload || !payload->is_array()) return;
    std::vector<std::string> urls;
    for (const auto& item : *payload) {
        if (!item.is_string()) return;
        urls.push_back(item.get<std::string>());
    }
    // The browser sign-in consumes callback URLs; until it is part of the app, a
    // well-formed payload is accepted and has nothing to act on.
    log::get(log::lib)->debug("received {} deep link(s)", urls.size());
    (void)state;
}

void stop_with_fatal_error(const std::string& message) {
    log::get(log::lib)->error("{}", message);
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace revlane
