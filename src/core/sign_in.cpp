#include "core/sign_in.hpp"

#include <memory>

#include "core/app_state.hpp"
#include "revlane/base/log.hpp"
#include "revlane/http/url.hpp"

namespace revlane {
namespace {

// One delivery of deep links, handled URL after URL; an exchange in flight holds no
// thread, and the next URL waits for it.
struct Delivery {
    AppState& state;
    std::vector<std::string> urls;
    AfterSignIn after_sign_in;
    std::function<void()> finished;
    std::size_t next = 0;
};

void report_failure(AppState& state, const std::string& text) {
    state.events.emit(AuthMessage{text, false});
}

// On a runtime worker: the vault call may wait on D-Bus.
void finish_exchange(Delivery& delivery, expected<std::string, github::OAuthError> result) {
    AppState& state = delivery.state;
    auto logger = log::get(log::app_state);
    if (!result) {
        const std::string text = result.error().text();
        logger->error("Failed to exchange code {}", text);
        return report_failure(state, text);
    }
    const std::string& token = *result;
    // A token that could not be stored still works for this run.
    if (auto stored = state.vault->store_token(token); !stored)
        logger->error("Failed to save token {}", stored.error().text());
    begin_account(state, token);
    logger->info("successfully authenticated");
    state.events.emit(AuthMessage{std::nullopt, true});
    if (delivery.after_sign_in) delivery.after_sign_in(state);
}

void process(std::shared_ptr<Delivery> delivery) {
    AppState& state = delivery->state;
    while (delivery->next < delivery->urls.size()) {
        const std::string url = delivery->urls[delivery->next++];
        if (!is_auth_callback(url)) continue;
        // The pair is taken out first: whatever the outcome, this attempt is over.
        auto pending = state.pending_sign_in.take();
        if (!pending) {
            report_failure(state, "failed to authenticated: pending auth state missing");
            continue;
        }
        state.oauth->exchange_callback(url, *pending, [delivery](expected<std::string, github::OAuthError> result) {
            delivery->state.runtime().spawn([delivery, result = std::move(result)]() mutable {
                finish_exchange(*delivery, std::move(result));
                process(delivery);
            });
        });
        return;
    }
    if (delivery->finished) delivery->finished();
}

}  // namespace

void begin_account(AppState& state, std::string token, std::optional<github::ViewerProfile> profile) {
    if (profile)
        state.github->set_account(std::move(token), std::move(*profile));
    else
        state.github->set_token(std::move(token));
    state.seen_pull_requests.clear();
}

void end_account(AppState& state) {
    state.github->sign_out();
    state.seen_pull_requests.clear();
}

void start_oauth_flow(AppState& state) {
    if (!state.oauth || !state.oauth->configured()) {
        log::get(log::app_state)
            ->error("This build has no OAuth application configured (REVLANE_OAUTH_CLIENT_ID): browser sign-in is "
                    "unavailable; sign in with a personal access token");
        return;
    }
    if (!state.url_opener) return;
    auto request = state.oauth->authorize();
    // A browser that cannot be opened leaves any earlier attempt usable.
    if (!state.url_opener->open_url(request.url)) return;
    state.pending_sign_in.put(std::move(request.pending));
}

bool is_auth_callback(const std::string& url) {
    auto parsed = http::parse_url(url);
    return parsed && parsed->host == "github" && parsed->path == "/auth-callback";
}

void handle_deep_links(AppState& state, std::vector<std::string> urls, AfterSignIn after_sign_in,
                       std::function<void()> finished) {
    auto delivery = std::make_shared<Delivery>(
        Delivery{state, std::move(urls), std::move(after_sign_in), std::move(finished)});
    state.runtime().spawn([delivery] { process(delivery); });
}

}  // namespace revlane
