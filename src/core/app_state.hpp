#pragma once
// The one application state object. It is built once at start-up and lives until the
// process exits; every command, callback and background task reaches it by reference.
// Each mutable member keeps its own lock inside it.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/config.hpp"
#include "core/events.hpp"
#include "core/once_notices.hpp"
#include "core/seen_pull_requests.hpp"
#include "core/settings_store.hpp"
#include "core/sign_in.hpp"
#include "core/stored_token.hpp"
#include "core/updates.hpp"
#include "platform/autostart.hpp"
#include "platform/credential_store.hpp"
#include "platform/desktop_keybinding.hpp"
#include "platform/global_hotkeys.hpp"
#include "platform/notifier.hpp"
#include "platform/process_control.hpp"
#include "platform/url_opener.hpp"
#include "platform/window_shell.hpp"
#include "revlane/base/main_thread.hpp"
#include "revlane/base/runtime.hpp"
#include "revlane/feedback/feedback.hpp"
#include "revlane/github/api_client.hpp"
#include "revlane/github/oauth.hpp"
#include "revlane/jobs/job_runner.hpp"

namespace revlane {

// Why the global shortcut is not in effect, from its refusal when the palette was
// created until a replacement is registered; the settings page shows it in its
// shortcut field.
class ShortcutRefusal {
public:
    // True the first time in the process: the user is told once.
    bool record(std::string error) {
        std::lock_guard lock(m_mutex);
        m_error = std::move(error);
        return !std::exchange(m_told, true);
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_error.reset();
    }
    std::optional<std::string> current() const {
        std::lock_guard lock(m_mutex);
        return m_error;
    }

private:
    mutable std::mutex m_mutex;
    std::optional<std::string> m_error;
    bool m_told = false;
};

struct AppState {
    AppState(AppConfig config, std::shared_ptr<CredentialStore> vault, std::unique_ptr<SettingsStore> settings,
             std::unique_ptr<github::ApiClient> github, MainThread& main_thread, WindowShell& shell)
        : config(std::move(config)),
          vault(std::move(vault)),
          settings(std::move(settings)),
          notices(this->settings->file_path().parent_path() / "notices.json"),
          github(std::move(github)),
          m_main_thread(main_thread),
          m_shell(shell) {
        events.attach(&shell);
    }
    // Completions of HTTP requests reach into this state (the seen table, the
    // runtime); their threads stop before any member goes away.
    ~AppState() {
        stored_token.stop_late_read();
        if (updates) updates->stop();
        github->shutdown();
        feedback.shutdown();
        if (oauth) oauth->shutdown();
    }
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    const AppConfig config;
    // Shared with a start-up read of the token that may outlive its wait (and the state).
    const std::shared_ptr<CredentialStore> vault;
    const std::unique_ptr<SettingsStore> settings;
    // What the user has been told once, ever (beside the settings).
    OnceNotices notices;
    const std::unique_ptr<github::ApiClient> github;
    EventEmitter events;
    // Opens web, mail and phone URLs with the desktop's default application; set by
    // the platform at start-up and never replaced.
    UrlOpener* url_opener = nullptr;
    // Review-requested pull requests already listed or announced (its own lock inside).
    SeenPullRequests seen_pull_requests;
    // Sends the feedback form; its own HTTP thread, apart from the GitHub client's.
    feedback::FeedbackClient feedback;
    // The hourly update loop and the one-off check; set at start-up.
    std::unique_ptr<UpdateService> updates;
    // Restarts the process after an update; set by the platform at start-up (may stay null).
    ProcessControl* process_control = nullptr;
    // Desktop notifications for dev.revlane.app; the no-op notifier until start-up opens the service.
    std::unique_ptr<Notifier> notifier = std::make_unique<NoopNotifier>();
    // Named periodic jobs on the runtime (the review-request monitor); created at start-up.
    std::unique_ptr<jobs::JobRunner> jobs;
    // The browser sign-in's client, set at start-up, and the pair of its latest attempt.
    std::unique_ptr<github::OAuthClient> oauth;
    PendingSignInSlot pending_sign_in;
    // The stored token when the keyring could not give it at start-up.
    StoredTokenWatch stored_token;
    // The global shortcut facility, used on the main thread; set at start-up (none
    // means the platform offers no global shortcut at all).
    GlobalHotkeys* hotkeys = nullptr;
    // On GNOME, its own keybinding settings: where there is no global shortcut facility
    // (`hotkeys` is none), the user may have the launcher bound there. Main thread.
    DesktopKeybinding* desktop_keybinding = nullptr;
    ShortcutRefusal shortcut_refusal;
    // Launch at login; set at start-up (none: the commands report it unavailable).
    Autostart* autostart = nullptr;

    MainThread& main_thread() { return m_main_thread; }
    // Window work only on the main thread: workers go through main_thread().invoke().
    WindowShell& shell() { return m_shell; }
    Runtime& runtime() { return m_runtime; }

private:
    MainThread& m_main_thread;
    WindowShell& m_shell;
    // Declared last so that its workers are joined before anything they use is destroyed.
    Runtime m_runtime;
};

}  // namespace revlane
