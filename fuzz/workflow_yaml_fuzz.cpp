// Workflow files read from a repository: any YAML text, and text that is not YAML.
#include "fuzz_input.hpp"
#include "revlane/github/workflow_file.hpp"

using namespace revlane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto inputs = github::extract_workflow_inputs(fuzz::as_text(data, size));
    if (!inputs) {
        (void)inputs.error().text();
        return 0;
    }
    Json all = Json::array();
    for (const auto& input : *inputs) all.push_back(input.to_json());
    (void)to_compact(all);
    return 0;
}
