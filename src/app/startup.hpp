#pragma once
// The start-up sequence shared by the app and the headless host: the state is built
// in a fixed order, then the setup step decides the first window.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/app_state.hpp"
#include "revlane/base/log.hpp"
#include "window/window_error.hpp"

namespace revlane {

struct PlatformServices {
    std::function<expected<std::unique_ptr<CredentialStore>, VaultError>()> open_vault;
    MainThread& main_thread;
    WindowShell& shell;
    log::Console console = log::Console::Stdout;
    UrlOpener* url_opener = nullptr;
    ProcessControl* process_control = nullptr;
    // Opens the desktop's notification service; without it notifications are dropped.
    std::function<std::unique_ptr<Notifier>()> open_notifier;
    // How long start-up waits for the credential store before going on without a token.
    std::chrono::milliseconds vault_read_bound{3000};
    GlobalHotkeys* hotkeys = nullptr;
    Autostart* autostart = nullptr;
    // The configuration when the caller has read it already; else read from the environment.
    std::optional<AppConfig> config;
};

// A start-up failure that stops the process with its fixed message.
struct FatalError {
    std::string message;
};

// Opens the vault and reads the token, loads the settings, starts logging, builds the
// GitHub client and assembles AppState.
expected<std::unique_ptr<AppState>, FatalError> build_app_state(const PlatformServices& services);

// Decides the first window from one fact, whether a token is held.
expected<void, WindowError> run_setup_step(AppState& state);

// The "deep-link://new-url" listener: the payload must be a JSON array of URL strings.
void on_deep_link_payload(AppState& state, const std::string& payload_json);

// Writes the message to the log and to standard error, then ends the process.
[[noreturn]] void stop_with_fatal_error(const std::string& message);

}  // namespace revlane
