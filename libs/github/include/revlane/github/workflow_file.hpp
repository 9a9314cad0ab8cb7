#pragma once
// The inputs a GitHub Actions workflow file declares for a manual run or a call
// from another workflow.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "revlane/github/types.hpp"

namespace revlane::github {

struct WorkflowInput {
    std::string name;  // the key in the `inputs` mapping
    std::optional<std::string> description;
    std::optional<std::string> default_value;
    std::optional<bool> required;
    std::optional<std::string> type;

    Json to_json() const;
};

// Reads the workflow file as one YAML document and returns the inputs of its
// `workflow_call` trigger, or of `workflow_dispatch` when there is no `workflow_call`.
// Every problem with the text is an InvalidWorkflowFile error.
GithubResult<std::vector<WorkflowInput>> extract_workflow_inputs(std::string_view text);

}  // namespace revlane::github
