/*
 * Checks which workflow inputs are read from a YAML text, and the exact error when none can be.
 * Each table row gives a document and either the expected inputs as JSON or the expected error
 * text, and one parameterised test handles both kinds. A separate test feeds a document of nested
 * aliases, which must be read without expanding them. The rows also fix the error format: a path
 * to the offending value where there is one, then the reason, then in many cases a line and
 * column.
 */
#include <gtest/gtest.h>

#include "revlane/github/workflow_file.hpp"

namespace revlane::github {
namespace {

// One row of the table. Exactly one of inputs and error is set, and the other is a null pointer;
// name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
struct WorkflowCase {
    const char* name;
    const char* yaml;
    // The inputs as JSON (array in document order), or empty when an error is expected.
    const char* inputs;
    // The whole error text, or its beginning when it ends in "*".
    const char* error;
};

class WorkflowInputs : public ::testing::TestWithParam<WorkflowCase> {};

TEST_P(WorkflowInputs, AreReadFromTheTriggerThatDeclaresThem) {
    const auto& c = GetParam();
    auto result = extract_workflow_inputs(c.yaml);
    // The choice depends on the pointer, not on the text: a document that is valid but declares no
    // inputs expects "[]" and still takes this branch.
    if (c.inputs) {
        // Stops the test here on failure, since the loop below dereferences the result.
        ASSERT_TRUE(result) << result.error().text();
        Json actual = Json::array();
        // Inputs are appended in the order they were returned, so the array comparison also checks
        // that document order is kept.
        for (const auto& input : *result) actual.push_back(input.to_json());
        EXPECT_EQ(actual, Json::parse(c.inputs));
        return;
    }
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, GithubErrorKind::InvalidWorkflowFile);
    std::string expected = c.error;
    // For "invalid workflow file: *" the star is dropped and the rest must be a true prefix: the
    // size check then demands at least one more character, so that the reader's own message cannot
    // be lost unnoticed. This keeps the rows independent of the exact wording of that message.
    if (expected.ends_with('*')) {
        expected.pop_back();
        EXPECT_TRUE(result.error().text().starts_with(expected)) << result.error().text();
        EXPECT_GT(result.error().text().size(), expected.size()) << "the reader's text is missing";
    } else {
        EXPECT_EQ(result.error().text(), expected);
    }
}

// A workflow_call with inputs wins over workflow_dispatch, and an empty one falls back to it. For
// a lone workflow_dispatch, `{}` means no inputs, but no value at all means "not a workflow file".
// Defaults come out as text (3 becomes "3"), an absent `required` stays null instead of false, and
// an input is named by its key, not by a `name` inside it. Unquoted `yes` is a string, and the key
// `true` does not count as `on`. Positions count from 1: in "  workflow_dispatch: yes" the value
// starts at column 22, and a duplicate is reported where the second key stands.
INSTANTIATE_TEST_SUITE_P(
    Cases, WorkflowInputs,
    ::testing::Values(
        WorkflowCase{"manual_dispatch_with_typed_inputs", R"(name: Deploy
on:
  workflow_dispatch:
    inputs:
      environment:
        description: Where to deploy
        type: choice
        required: true
        default: staging
        options: [staging, production]
      dry_run:
        description: Only print the plan
        type: boolean
        default: false
      replicas:
        type: number
        default: 3
      tag:
        name: ignored-name
        description: "Image tag, e.g. v1.4.2"
        required: false
jobs:
  deploy:
    runs-on: ubuntu-latest
    steps:
      - run: ./deploy.sh "${{ inputs.environment }}"
)",
                     R"([{"name":"environment","description":"Where to deploy","default":"staging","required":true,"type":"choice"},
                         {"name":"dry_run","description":"Only print the plan","default":"false","required":null,"type":"boolean"},
                         {"name":"replicas","description":null,"default":"3","required":null,"type":"number"},
                         {"name":"tag","description":"Image tag, e.g. v1.4.2","default":null,"required":false,"type":null}])",
                     nullptr},
        WorkflowCase{"reusable_workflow", R"(on:
  workflow_call:
    inputs:
      node-version:
        type: string
        default: '20'
    secrets:
      npm-token:
        required: true
jobs: {}
)",
                     R"([{"name":"node-version","description":null,"default":"20","required":null,"type":"string"}])",
                     nullptr},
        WorkflowCase{"both_triggers_use_the_call_inputs", R"(on:
  workflow_dispatch:
    inputs:
      manual_only: {type: string}
  workflow_call:
    inputs:
      called: {type: boolean, required: true}
)",
                     R"([{"name":"called","description":null,"default":null,"required":true,"type":"boolean"}])", nullptr},
        WorkflowCase{"empty_call_trigger_falls_back_to_dispatch", R"(on:
  workflow_call:
  workflow_dispatch:
    inputs:
      level: {}
)",
                     R"([{"name":"level","description":null,"default":null,"required":null,"type":null}])", nullptr},
        WorkflowCase{"input_without_properties", "on:\n  workflow_dispatch:\n    inputs:\n      bare:\n",
                     R"([{"name":"bare","description":null,"default":null,"required":null,"type":null}])", nullptr},
        WorkflowCase{"dispatch_without_inputs_key", "on:\n  push:\n    branches: [main]\n  workflow_dispatch: {}\n", "[]",
                     nullptr},
        WorkflowCase{"quoted_on_key", "'on':\n  workflow_dispatch:\n    inputs:\n      x: {type: string}\n",
                     R"([{"name":"x","description":null,"default":null,"required":null,"type":"string"}])", nullptr},
        WorkflowCase{"inputs_shared_through_an_alias", R"(on:
  workflow_call:
    inputs: &shared
      region: {type: string, default: eu-west-1}
  workflow_dispatch:
    inputs: *shared
)",
                     R"([{"name":"region","description":null,"default":"eu-west-1","required":null,"type":"string"}])",
                     nullptr},
        WorkflowCase{"empty_dispatch_is_not_a_workflow_file", "on:\n  push:\n  workflow_dispatch:\n", nullptr,
                     "invalid workflow file: not a workflow file"},
        WorkflowCase{"push_and_pull_request_only", "on:\n  push:\n    branches: [main]\n  pull_request:\n", nullptr,
                     "invalid workflow file: not a workflow file"},
        WorkflowCase{"on_as_a_plain_event_name", "on: push\njobs: {}\n", nullptr,
                     "invalid workflow file: on: invalid type: string \"push\", expected a map at line 1 column 5"},
        WorkflowCase{"on_as_a_list", "on: [push, workflow_dispatch]\n", nullptr,
                     "invalid workflow file: on: invalid type: sequence, expected a map"},
        WorkflowCase{"no_on_key", "name: Lint\njobs: {}\n", nullptr, "invalid workflow file: missing field `on`"},
        WorkflowCase{"true_key_is_not_on", "true:\n  workflow_dispatch: {}\n", nullptr,
                     "invalid workflow file: missing field `on`"},
        WorkflowCase{"repeated_trigger_key",
                     "on:\n  workflow_dispatch:\n    inputs:\n      a: {}\n  workflow_dispatch:\n    inputs:\n      b: {}\n",
                     nullptr, "invalid workflow file: duplicate key at line 5 column 3"},
        WorkflowCase{"repeated_inputs_key", "on:\n  workflow_dispatch:\n    inputs:\n      a: {}\n    inputs:\n      b: {}\n",
                     nullptr, "invalid workflow file: duplicate key at line 5 column 5"},
        WorkflowCase{"repeated_on_key", "on:\n  workflow_dispatch: {}\non:\n  push: {}\n", nullptr,
                     "invalid workflow file: duplicate key at line 3 column 1"},
        WorkflowCase{"two_documents", "on:\n  workflow_dispatch: {}\n---\non:\n  push: {}\n", nullptr,
                     "invalid workflow file: the file holds more than one YAML document"},
        WorkflowCase{"invalid_yaml", "on:\n  workflow_dispatch:\n    inputs: [unclosed\n", nullptr,
                     "invalid workflow file: *"},
        WorkflowCase{"tab_indentation", "on:\n\tworkflow_dispatch: {}\n", nullptr,
                     "invalid workflow file: tab character may not be used as indentation at line 2 column 1"},
        WorkflowCase{"empty_file", "", nullptr, "invalid workflow file: *"},
        WorkflowCase{"root_is_a_list", "- on\n- push\n", nullptr,
                     "invalid workflow file: workflow: invalid type: sequence, expected a map"},
        WorkflowCase{"required_is_not_a_boolean", "on:\n  workflow_dispatch:\n    inputs:\n      a: {required: \"yes\"}\n",
                     nullptr, "invalid workflow file: on.workflow_dispatch.inputs.a.required: invalid type: *"},
        WorkflowCase{"description_is_a_list",
                     "on:\n  workflow_call:\n    inputs:\n      a:\n        description: [one, two]\n", nullptr,
                     "invalid workflow file: on.workflow_call.inputs.a.description: invalid type: sequence, expected a string"},
        WorkflowCase{"trigger_is_a_scalar", "on:\n  workflow_dispatch: yes\n", nullptr,
                     "invalid workflow file: on.workflow_dispatch: invalid type: string \"yes\", expected a map at line 2 column 22"}),
    [](const auto& info) { return std::string(info.param.name); });

// The aliases sit beside `on`, in keys the extraction has no use for, yet the reader still has to
// get past them. Success with an empty list shows that it did so without copying what they refer
// to; a reader that expands each alias would run out of memory or time.
TEST(WorkflowInputsSafety, NestedAliasesAreNotExpanded) {
    // Each level refers to the previous one ten times: expanded, this would be 10^12 nodes.
    std::string yaml = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
    for (int i = 1; i <= 12; ++i) {
        yaml += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [";
        // For i = 1 this builds "a1: &a1 [*a0, *a0, ...]" with ten entries. Each line refers only
        // to the anchor of the line before, because YAML requires an anchor to be defined before
        // its alias.
        for (int k = 0; k < 10; ++k) yaml += (k ? ", *a" : "*a") + std::to_string(i - 1);
        yaml += "]\n";
    }
    // The empty map makes this a valid workflow without inputs; a bare "workflow_dispatch:" would
    // end in an error and hide what is being tested.
    yaml += "on:\n  workflow_dispatch: {}\n";
    auto result = extract_workflow_inputs(yaml);
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_TRUE(result->empty());
}

}  // namespace
}  // namespace revlane::github
