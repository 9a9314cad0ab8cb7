#pragma once
// The browser sign-in: the pending pair of the latest attempt, the start that opens
// the authorization page, and the callback that comes back through revlane:// and
// ends with a stored, installed token and an AuthMessage to every window.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "revlane/github/model.hpp"
#include "revlane/github/oauth.hpp"

namespace revlane {

struct AppState;

// Holds at most one pending sign-in; its lock is held only to put or take the pair.
class PendingSignInSlot {
public:
    void put(github::PendingSignIn pending) {
        std::lock_guard lock(m_mutex);
        m_pending = std::move(pending);
    }
    std::optional<github::PendingSignIn> take() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_pending, std::nullopt);
    }

private:
    std::mutex m_mutex;
    std::optional<github::PendingSignIn> m_pending;
};

// The window work at the end of a successful sign-in (the palette created, the setup
// or settings window in front); the window layer provides it.
using AfterSignIn = std::function<void(AppState&)>;

// Opens the authorization page in the browser and keeps the new pair when that
// worked. Nothing is reported either way; without a configured OAuth application
// nothing is opened and one error line says so.
void start_oauth_flow(AppState& state);

// Another account from now on, with its token (and its profile when the sign-in has
// just fetched it): nothing of the account before stays, neither its profile nor the
// pull requests the monitor has seen for it. The caller tells the windows.
void begin_account(AppState& state, std::string token, std::optional<github::ViewerProfile> profile = std::nullopt);
// No account from now on (the token was deleted): the same, without a new one.
void end_account(AppState& state);

// True for a URL the sign-in handles: host "github", path "/auth-callback".
bool is_auth_callback(const std::string& url);

// Handles one delivery of deep links, URL after URL, on the runtime. `finished` runs
// once every URL has been dealt with (tests wait on it).
void handle_deep_links(AppState& state, std::vector<std::string> urls, AfterSignIn after_sign_in,
                       std::function<void()> finished = {});

}  // namespace revlane
