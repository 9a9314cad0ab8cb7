// Signing in and out: a pasted token, the browser sign-in, and the stored token's
// removal. The Secret Service may wait on an unlock prompt, so it is only ever
// called from the worker pool, never on the main thread.
#include <memory>

#include "commands/commands.hpp"
#include "core/sign_in.hpp"
#include "window/windows.hpp"

namespace revlane {

void register_auth_commands(CommandRegistry& registry) {
    // The token is used as given (not trimmed) and checked with the profile query; only
    // once GitHub accepted it does it replace the account in memory, and is stored. A
    // rejected token leaves the account before as it was.
    registry.add<std::string>(
        "authenticate", Runs::Async, {"token"}, [](CommandContext& c, std::string token, Reply reply) {
            AppState& state = c.state;
            auto shared = std::make_shared<Reply>(std::move(reply));
            state.github->check_token(token, [&state, token, shared](github::GithubResult<github::ViewerProfile> profile) {
                if (!profile) return shared->fail(CommandError::from(profile.error()));
                begin_account(state, token, *profile);
                // Off the HTTP thread: storing waits on D-Bus. A token that could not be
                // stored still works for this run, so the windows hear of it either way.
                state.runtime().spawn([&state, token, shared, profile = std::move(*profile)] {
                    auto stored = state.vault->store_token(token);
                    state.events.emit(AuthMessage{std::nullopt, true});
                    if (!stored) return shared->fail(CommandError::from(stored.error()));
                    after_sign_in(state);
                    shared->ok(profile.to_json());
                });
            });
        });

    // Deleting the token signs out: nothing of the account stays in memory, and every
    // window drops what it shows of it.
    registry.add<>("delete_token", Runs::Main, {}, [](CommandContext& c, Reply reply) {
        AppState& state = c.state;
        state.runtime().spawn([&state, shared = std::make_shared<Reply>(std::move(reply))] {
            if (auto deleted = state.vault->delete_token(); !deleted) {
                log::get(log::commands)->debug("unable to delete token: {}", deleted.error().text());
                return shared->fail(CommandError::delete_token());
            }
            end_account(state);
            state.events.emit(AuthMessage{std::nullopt, false});
            shared->ok(nullptr);
        });
    });

    // Answers null whatever happens; the outcome arrives later as an AuthMessage.
    registry.add<>("start_oauth_flow", Runs::Async, {}, [](CommandContext& c) -> expected<Json, CommandError> {
        start_oauth_flow(c.state);
        return Json(nullptr);
    });
}

}  // namespace revlane
