#include "app/startup.hpp"

#include <cstdio>
#include <cstdlib>

#include "core/notification.hpp"
#include "core/sign_in.hpp"
#include "core/stored_token.hpp"
#include "core/vault.hpp"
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
    auto opened = services.open_vault();
    if (!opened) return unexpected(FatalError{"vault should build"});
    std::shared_ptr<CredentialStore> vault = std::move(*opened);

    // A keyring that does not answer (waiting on an unlock prompt, or being started by
    // D-Bus) is not waited for; one that cannot be read is unavailable, not empty, and
    // its answer is taken later (see run_setup_step). The late read keeps the store
    // alive: the program may end while the keyring still has not answered.
    auto stored = read_token_bounded([vault] { return vault->read_token(); }, services.vault_read_bound);
    std::optional<std::string> token = std::move(stored.token);

    const auto config_directory = resolve_config_directory();
    // Logging starts with the configuration directory known, so that the start-up's
    // own records reach every destination.
    log::init({services.console, log_directory() / "revlane.log", config_directory / "revlane.log"});
    auto settings = SettingsStore::load(config_directory);
    // Unavailable is not empty: the log tells why the setup window appeared.
    if (stored.unavailable)
        log::get(log::app_state)->info("Credential store unavailable, starting without a token: {}", *stored.unavailable);

    auto config = services.config ? *services.config : AppConfig::from_environment();
    auto oauth = github::OAuthClient::create({config.endpoints.oauth_client_id, config.endpoints.oauth_client_secret,
                                              config.endpoints.oauth_authorize_url, config.endpoints.oauth_token_url,
                                              config.redirect_uri});
    if (!oauth) return unexpected(FatalError{oauth.error()});
    auto github = std::make_unique<github::ApiClient>(
        github::ApiClientOptions{.endpoints = {config.endpoints.graphql_endpoint, config.endpoints.rest_base_url},
                                 .stall_timeout = config.http_stall_timeout,
                                 .deadline = config.http_deadline},
        std::move(token));
    auto notifier = services.open_notifier ? services.open_notifier() : nullptr;
    auto state = std::make_unique<AppState>(std::move(config), std::move(vault), std::move(settings),
                                            std::move(github), services.main_thread, services.shell);
    state->url_opener = services.url_opener;
    state->process_control = services.process_control;
    state->updates = std::make_unique<UpdateService>(UpdateSettings::for_this_program(state->config), state->events);
    if (notifier) state->notifier = std::move(notifier);
    state->jobs = std::make_unique<jobs::JobRunner>(state->runtime().context());
    state->oauth = std::move(*oauth);
    state->hotkeys = services.hotkeys;
    state->autostart = services.autostart;
    if (stored.unavailable) {
        state->stored_token.set_unavailable(true);
        state->stored_token.keep_late_read(std::move(stored.late));
    }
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
    // The first window is in place: a token the keyring gives later signs in from here.
    watch_unavailable_keyring(state, after_stored_token_found);
    // Whatever the first window, the update loop starts (or says once why it is off).
    if (state.updates) state.updates->start(state.runtime());
    if (auto registered = register_notification_handler(state); !registered) {
        log::get(log::notification)->error("{}", registered.error());
        stop_with_fatal_error("Failed to register notification handler");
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
    handle_deep_links(state, std::move(urls), [](AppState& s) { after_sign_in(s); });
}

void stop_with_fatal_error(const std::string& message) {
    log::get(log::lib)->error("{}", message);
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace revlane
