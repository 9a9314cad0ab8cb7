// REST responses: the workflow list, a raw file with the charset its Content-Type
// names, an error body, and the OAuth token endpoint's answer. Input: the
// Content-Type line, "\n--\n", then the body.
#include "fuzz_input.hpp"
#include "revlane/github/oauth.hpp"
#include "revlane/github/rest.hpp"

using namespace revlane;
using namespace revlane::github;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzz::sections(fuzz::as_text(data, size));
    const std::string_view content_type = parts.size() > 1 ? parts[0] : std::string_view{};
    const std::string_view body = parts.size() > 1 ? parts[1] : parts[0];

    if (auto json = parse_json(body)) {
        if (auto workflows = decode_workflows(*json)) {
            auto again = decode_workflows(*workflows);
            fuzz::require(again.has_value(), "a decoded workflow list decodes again");
            (void)to_compact(*again);
        }
    }
    auto text = decode_text(body, parts.size() > 1 ? std::optional(content_type) : std::nullopt);
    if (text) (void)to_compact(Json(*text));

    for (long status : {200L, 401L}) {
        http::Response response;
        response.status = status;
        response.body = std::string(body);
        (void)decode_token_response(response);
    }
    return 0;
}
