// Command arguments as they arrive from a page (the bridge's message text) and from
// the headless host (one JSON request per line): the message, then every argument
// decoded with the type each command declares for it.
#include "core/settings.hpp"
#include "fuzz_input.hpp"
#include "platform/page_message.hpp"
#include "revlane/base/decode.hpp"
#include "revlane/feedback/feedback.hpp"
#include "revlane/github/rest.hpp"
#include "revlane/github/types.hpp"

using namespace revlane;

namespace {

template <class T>
void decode_argument(const Json& args, std::string_view name) {
    auto value = decode_member<T>(args, name);
    if (!value) (void)value.error().size();
}

template <class T>
void decode_and_show(const Json& args, std::string_view name) {
    auto value = decode_member<T>(args, name);
    if (value) (void)to_compact(value->to_json());
}

// Each argument type of the command surface, under the name commands give it.
void decode_arguments(const Json& args) {
    decode_argument<std::string>(args, "token");
    decode_argument<std::string>(args, "params");
    decode_and_show<feedback::NewFeedback>(args, "data");
    decode_argument<github::PullRequestFilter>(args, "filter");
    decode_argument<github::FindRepositoriesRequest>(args, "params");
    decode_and_show<SettingChanged>(args, "params");
    decode_argument<github::FindWorkflowsRequest>(args, "params");
    decode_argument<github::FileRequest>(args, "params");
    if (auto run = decode_member<github::RunWorkflowRequest>(args, "params"))
        (void)to_compact(github::dispatch_body(*run));
}

// The members of a headless request line, read as the host reads them.
void decode_headless_line(const Json& request) {
    decode_argument<std::optional<std::string>>(request, "inspect");
    decode_argument<std::string>(request, "cmd");
    decode_argument<std::optional<std::string>>(request, "window");
    decode_argument<std::optional<std::string>>(request, "origin");
    if (auto args = decode_member<std::optional<Json>>(request, "args"); args && *args) decode_arguments(**args);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(fuzz::as_text(data, size));
    if (auto message = decode_page_message(text)) {
        if (auto* call = std::get_if<PageCall>(&*message)) decode_arguments(call->args);
    }
    if (auto request = parse_json(text); request && request->is_object()) decode_headless_line(*request);
    return 0;
}
