// GraphQL responses: the first byte picks the operation, the rest is the body GitHub
// sent. A body that decodes is re-emitted in the model's form and decodes again.
#include "fuzz_input.hpp"
#include "revlane/github/api_client.hpp"
#include "revlane/github/model.hpp"

using namespace revlane;
using namespace revlane::github;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    constexpr Operation kOperations[] = {Operation::UserProfile, Operation::Homepage, Operation::SearchPullRequest,
                                         Operation::FindRepositories};
    const Operation operation = kOperations[data[0] % 4];
    const auto body = fuzz::as_text(data + 1, size - 1);
    auto result = decode_graphql_response(operation, body);
    if (!result) return 0;
    if (result->data) {
        const std::string emitted = to_compact(*result->data);
        auto again = decode_operation_data(operation, *result->data);
        fuzz::require(again.has_value(), "decoded data decodes again");
        fuzz::require(to_compact(*again) == emitted, "decoding is stable");
        if (operation == Operation::UserProfile) {
            if (auto viewer = result->data->find("viewer"); viewer != result->data->end())
                if (auto profile = ViewerProfile::from_viewer(*viewer)) (void)to_compact(profile->to_json());
        }
    }
    ApiResponse response{{}, std::move(result->data), std::move(result->errors)};
    (void)to_compact(response.to_json());
    return 0;
}
