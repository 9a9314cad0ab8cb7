#include "core/stored_token.hpp"

#include "core/app_state.hpp"
#include "revlane/base/log.hpp"

namespace revlane {

void take_stored_token(AppState& state, TokenRead read, const AfterSignIn& signed_in) {
    auto logger = log::get(log::app_state);
    if (!read) {
        logger->debug("Credential store still unavailable: {}", read.error().text());
        return;
    }
    if (!state.stored_token.settle()) return;
    (void)state.jobs->stop_job(kKeyringRetryJob);
    if (!*read) {
        logger->info("The credential store answered: no token is stored");
        return;
    }
    // A token the user gave meanwhile is the newer one.
    if (state.github->has_token()) return;
    state.github->set_token(std::move(**read));
    logger->info("The credential store answered after start-up: signed in with the stored token");
    state.events.emit(AuthMessage{std::nullopt, true});
    if (signed_in) signed_in(state);
}

namespace {

void read_again_now_and_then(AppState& state, const AfterSignIn& signed_in) {
    if (!state.stored_token.unavailable()) return;
    // The read itself runs apart from the job's run, which ends at once.
    state.jobs->add_job(kKeyringRetryJob, kKeyringRetryPeriod,
                        [&state, signed_in](jobs::RunDone) { read_stored_token_again(state, signed_in); });
}

}  // namespace

void watch_unavailable_keyring(AppState& state, AfterSignIn signed_in) {
    if (!state.stored_token.unavailable()) return;
    const auto& late = state.stored_token.late_read();
    if (!late) return read_again_now_and_then(state, signed_in);
    // The start-up read still runs (an unlock prompt, a slow D-Bus start): its answer
    // is awaited rather than read over. It arrives on the reading thread; the rest
    // happens on a worker.
    late->on_arrival([&state, signed_in](TokenRead read) {
        state.runtime().spawn([&state, signed_in, read = std::move(read)]() mutable {
            take_stored_token(state, std::move(read), signed_in);
            read_again_now_and_then(state, signed_in);
        });
    });
}

void read_stored_token_again(AppState& state, AfterSignIn signed_in) {
    if (!state.stored_token.unavailable() || state.github->has_token()) return;
    if (!state.stored_token.begin_read()) return;
    state.runtime().spawn([&state, signed_in = std::move(signed_in)] {
        auto read = state.vault->read_token_without_prompt();
        state.stored_token.end_read();
        take_stored_token(state, std::move(read), signed_in);
    });
}

void drop_rejected_token(AppState& state, const std::string& rejected, std::string reason,
                         std::function<void(AppState&, std::string)> signed_out) {
    if (!state.github->clear_token_if(rejected)) return;
    // What the refused account was asked to review says nothing of the next one.
    state.seen_pull_requests.clear();
    log::get(log::app_state)->error("GitHub refused the token, signing out: {}", reason);
    // Off the HTTP thread: the keyring waits on D-Bus.
    state.runtime().spawn([&state, rejected, reason = std::move(reason), signed_out = std::move(signed_out)]() mutable {
        // Only the same token goes: one stored by a sign-in meanwhile stays.
        if (auto stored = state.vault->read_token_without_prompt(); stored && *stored == rejected)
            if (auto deleted = state.vault->delete_token(); !deleted)
                log::get(log::app_state)->error("Failed to remove the refused token: {}", deleted.error().text());
        if (signed_out) signed_out(state, std::move(reason));
    });
}

}  // namespace revlane
