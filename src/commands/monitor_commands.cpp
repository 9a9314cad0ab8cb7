// The review-request monitor's commands and the notification permission request.
#include <memory>

#include "commands/commands.hpp"
#include "core/monitor.hpp"

namespace revlane {

void register_monitor_commands(CommandRegistry& registry) {
    registry.add<>("monitor_review_requested", Runs::Async, {}, [](CommandContext& c) -> expected<void, CommandError> {
        start_review_monitor(c.state);
        return {};
    });

    // The error from stop_review_monitor carries a job name and a reason; both are passed on so
    // that the page learns which job did not stop.
    registry.add<>("stop_monitoring", Runs::Async, {}, [](CommandContext& c) -> expected<void, CommandError> {
        if (auto stopped = stop_review_monitor(c.state); !stopped)
            return unexpected(CommandError::stop_job(stopped.error().name, stopped.error().reason));
        return {};
    });

    registry.add<>("notification_ask_permissions", Runs::Async, {}, [](CommandContext& c, Reply reply) {
        // Reply can be moved but not copied, so the callback shares it through a pointer and stays
        // copyable itself. If the callback is destroyed without being called, the last reference
        // runs Reply's destructor, which answers with an error.
        auto shared = std::make_shared<Reply>(std::move(reply));
        c.state.notifier->ask_permissions([shared](expected<void, std::string> allowed) {
            if (!allowed) return shared->fail(CommandError::from_text(CommandError::Kind::Notification, allowed.error()));
            shared->ok(nullptr);
        });
    });
}

}  // namespace revlane
