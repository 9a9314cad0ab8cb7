// Signing in and out: a pasted token, the browser sign-in, and the stored token's
// removal. The Secret Service may wait on an unlock prompt, so it is only ever
// called from the worker pool, never on the main thread.
#include <memory>

#include "commands/commands.hpp"
#include "core/sign_in.hpp"
#include "window/windows.hpp"

namespace revlane {

void register_auth_commands(CommandRegistry& registry) {
    // The token is installed as given (not trimmed), checked with the profile query,
    // and stored only once GitHub accepted it.
    registry.add<std::string>("authenticate", Runs::Async, {"token"},
                              [](CommandContext& c, std::string token, Reply reply) {
                                  AppState& state = c.state;
                                  state.github->set_token(token);
                                  auto shared = std::make_shared<Reply>(std::move(reply));
                                  state.github->user_profile([&state, token = std::move(token),
                                                              shared](github::GithubResult<github::ViewerProfile> profile) {
                                      if (!profile) return shared->fail(CommandError::from(profile.error()));
                                      // Off the HTTP thread: storing waits on D-Bus.
                                      state.runtime().spawn([&state, token, shared, profile = std::move(*profile)] {
                                          if (auto stored = state.vault->store_token(token); !stored)
                                              return shared->fail(CommandError::from(stored.error()));
                                          after_sign_in(state);
                                          shared->ok(profile.to_json());
                                      });
                                  });
                              });

    // The token in memory stays: the app keeps working until it ends.
    registry.add<>("delete_token", Runs::Main, {}, [](CommandContext& c, Reply reply) {
        AppState& state = c.state;
        state.runtime().spawn([&state, shared = std::make_shared<Reply>(std::move(reply))] {
            if (auto deleted = state.vault->delete_token(); !deleted) {
                log::get(log::commands)->debug("unable to delete token: {}", deleted.error().text());
                return shared->fail(CommandError::delete_token());
            }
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
