// Feedback from the settings view, forwarded to the feedback service.
#include <memory>

#include "commands/commands.hpp"
#include "revlane/feedback/feedback.hpp"

namespace revlane {

void register_feedback_commands(CommandRegistry& registry) {
    registry.add<feedback::NewFeedback>(
        "submit_feedback", Runs::Async, {"data"}, [](CommandContext& c, feedback::NewFeedback data, Reply reply) {
            auto shared = std::make_shared<Reply>(std::move(reply));
            c.state.feedback.submit(c.state.config.endpoints.feedback_url, data, [shared](feedback::FeedbackResult result) {
                if (result) return shared->ok(nullptr);
                // The service's validation object reaches the page as it was sent.
                if (auto* value = std::get_if<Json>(&result.error().value)) return shared->fail(CommandError::json(*value));
                shared->fail(CommandError::from_text(CommandError::Kind::Other, std::get<std::string>(result.error().value)));
            });
        });
}

}  // namespace revlane
