#pragma once
// The result model of the GraphQL operations: what the palette renders and the
// review-request monitor reads. Responses are checked against the shape the
// document selects and re-emitted with each record's keys in their fixed order;
// nullable members are always present (null when GitHub sent null or nothing).
#include <optional>
#include <string>
#include <string_view>

#include "revlane/base/expected.hpp"
#include "revlane/base/json.hpp"

namespace revlane::github {

enum class Operation { UserProfile, Homepage, SearchPullRequest, FindRepositories };

std::string_view operation_name(Operation operation);

// Checks the `data` member of one operation's response (not null) and returns it in
// the model's form, or the reason it does not match the selection.
expected<Json, std::string> decode_operation_data(Operation operation, const Json& data);

// One record of each kind, for callers that hold a single node.
expected<Json, std::string> decode_pull_request(const Json& value);
expected<Json, std::string> decode_repository(const Json& value);

// The signed-in user's profile as the UserProfile operation reports it.
struct ViewerProfile {
    std::string login;
    std::string avatar_url;
    std::string email;
    std::string url;
    Json organizations;  // {"nodes": null | [Organization | null, ...]}
    std::optional<std::string> token_expire_at;

    // From the `viewer` member of decoded UserProfile data.
    static expected<ViewerProfile, std::string> from_viewer(const Json& viewer);
    Json to_json() const;
};

inline void to_json(Json& out, const ViewerProfile& profile) { out = profile.to_json(); }

}  // namespace revlane::github
