// The GitHub commands of the palette and of the authentication state. Each answers
// through its Reply when GitHub's response arrives, so no worker thread waits on
// the network.
#include <memory>

#include "commands/commands.hpp"
#include "core/stored_token.hpp"
#include "revlane/github/api_client.hpp"
#include "window/windows.hpp"

namespace revlane {
namespace {

using github::GithubError;
using github::GithubResult;

// A callback that answers the call with the result's JSON form or the error's text.
template <class T>
github::Callback<T> answer_with(Reply reply) {
    auto shared = std::make_shared<Reply>(std::move(reply));
    return [shared](GithubResult<T> result) {
        if (!result) return shared->fail(CommandError::from(result.error()));
        shared->ok(Json(*result));
    };
}

}  // namespace

void register_github_commands(CommandRegistry& registry) {
    registry.add<>("is_authenticated", Runs::Async, {}, [](CommandContext& c, Reply reply) {
        AppState& state = c.state;
        auto& client = *state.github;
        auto token = client.current_token();
        if (!token) return reply.fail(CommandError::from(GithubError::token_missing()));
        if (auto cached = client.cached_profile()) return reply.ok(cached->to_json());
        auto shared = std::make_shared<Reply>(std::move(reply));
        client.user_profile([&state, token = std::move(*token), shared](GithubResult<github::ViewerProfile> result) {
            if (!result) {
                const auto error = CommandError::from(result.error());
                // A refused token is not sent again: the user is asked to sign in anew.
                if (result.error().rejects_token()) drop_rejected_token(state, token, error.text(), ask_to_sign_in_again);
                return shared->fail(error);
            }
            shared->ok(Json(*result));
        });
    });

    registry.add<>("get_token", Runs::Async, {}, [](CommandContext& c) -> expected<Json, CommandError> {
        auto& client = *c.state.github;
        const std::string value = client.current_token().value_or("");
        auto profile = client.cached_profile();
        if (!profile) return unexpected(CommandError::from(GithubError::missing_user()));
        Json out = Json::object();
        out["value"] = value;
        out["expire_at"] = profile->token_expire_at ? Json(*profile->token_expire_at) : Json(nullptr);
        return out;
    });

    registry.add<>("homepage", Runs::Async, {}, [](CommandContext& c, Reply reply) {
        c.state.github->homepage_query(answer_with<github::ApiResponse>(std::move(reply)));
    });

    registry.add<github::PullRequestFilter>(
        "find_pull_requests", Runs::Async, {"filter"},
        [](CommandContext& c, github::PullRequestFilter filter, Reply reply) {
            auto shared = std::make_shared<Reply>(std::move(reply));
            AppState& state = c.state;
            state.github->search_pull_requests(filter, [&state, filter, shared](GithubResult<github::ApiResponse> result) {
                if (!result) return shared->fail(CommandError::from(result.error()));
                // Pull requests the user has seen listed here are not announced again
                // by the review-request monitor.
                if (filter == github::PullRequestFilter::ReviewRequested && result->data)
                    state.seen_pull_requests.record(pull_requests_of_search(*result->data));
                shared->ok(result->to_json());
            });
        });

    registry.add<github::FindRepositoriesRequest>(
        "find_repositories", Runs::Async, {"params"},
        [](CommandContext& c, github::FindRepositoriesRequest params, Reply reply) {
            c.state.github->search_repositories(std::move(params.owner), std::move(params.query),
                                                answer_with<github::ApiResponse>(std::move(reply)));
        });
}

}  // namespace revlane
