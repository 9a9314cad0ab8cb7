// The GitHub Actions commands: list a repository's workflows, read the inputs a
// workflow file declares, and start a workflow run.
#include <memory>

#include "commands/commands.hpp"
#include "revlane/github/api_client.hpp"
#include "revlane/github/workflow_file.hpp"

namespace revlane {
namespace {

using github::GithubResult;

}  // namespace

// Each handler starts an asynchronous client call and returns before the result is known. The
// Reply therefore moves into a shared pointer that the callbacks hold, and each path through them
// ends in one ok or one fail.
void register_workflow_commands(CommandRegistry& registry) {
    registry.add<github::FindWorkflowsRequest>(
        "find_workflows", Runs::Async, {"params"},
        [](CommandContext& c, github::FindWorkflowsRequest params, Reply reply) {
            auto shared = std::make_shared<Reply>(std::move(reply));
            c.state.github->list_workflows(params, [shared](GithubResult<github::RestResponse> result) {
                if (!result) return shared->fail(CommandError::from(result.error()));
                shared->ok(result->to_json());
            });
        });

    registry.add<github::FileRequest>(
        "extract_workflow_variables", Runs::Async, {"params"},
        [](CommandContext& c, github::FileRequest params, Reply reply) {
            auto shared = std::make_shared<Reply>(std::move(reply));
            // Taken from the application state, not the context, because the callback runs after
            // this handler has returned. The state's destructor shuts the client down before the
            // runtime is destroyed, so the reference stays valid.
            Runtime& runtime = c.state.runtime();
            c.state.github->get_file_contents(params, [shared, &runtime](GithubResult<github::FileContents> file) {
                if (!file) return shared->fail(CommandError::from(file.error()));
                // Reading the YAML happens on a worker, not on the thread that drives
                // every HTTP transfer.
                runtime.spawn([shared, file = std::move(*file)] {
                    // A second point of failure: the download worked, but the text may still not
                    // be a workflow file.
                    auto inputs = github::extract_workflow_inputs(file.text);
                    if (!inputs) return shared->fail(CommandError::from(inputs.error()));
                    // Created as an array so that an empty list of inputs is answered as [] and
                    // not null.
                    Json data = Json::array();
                    for (const auto& input : *inputs) data.push_back(input.to_json());
                    // Wraps the inputs with the file response's metadata, giving the page the same
                    // metadata and data shape as find_workflows.
                    shared->ok(github::RestResponse{file.metadata, std::move(data)}.to_json());
                });
            });
        });

    registry.add<github::RunWorkflowRequest>(
        "run_workflow", Runs::Async, {"params"}, [](CommandContext& c, github::RunWorkflowRequest params, Reply reply) {
            auto shared = std::make_shared<Reply>(std::move(reply));
            c.state.github->dispatch_workflow(params, [shared](GithubResult<void> result) {
                if (!result) return shared->fail(CommandError::from(result.error()));
                // A successful dispatch carries no value, so the page gets null.
                shared->ok(nullptr);
            });
        });
}

}  // namespace revlane
