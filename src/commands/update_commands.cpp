// Updates: the one-off check for a newer release, and the restart into the installed one.
#include <memory>

#include "commands/commands.hpp"

namespace revlane {

void register_update_commands(CommandRegistry& registry) {
    registry.add<>("check_for_update", Runs::Async, {}, [](CommandContext& c, Reply reply) {
        auto shared = std::make_shared<Reply>(std::move(reply));
        c.state.updates->check([shared](expected<std::optional<UpdateInstalled>, std::string> result) {
            if (!result) return shared->fail(CommandError::from_text(CommandError::Kind::Updater, result.error()));
            shared->ok(*result ? Json(**result) : Json(nullptr));
        });
    });

    // Answers nothing when it works: the process is replaced.
    registry.add<>("restart_app", Runs::Main, {}, [](CommandContext& c, Reply reply) {
        if (!c.state.process_control) {
            log::get(log::commands)->error("cannot restart: no process control in this host");
            return reply.fail(CommandError::from_text(CommandError::Kind::Other, "cannot restart this host"));
        }
        const std::string failure = c.state.process_control->restart();
        log::get(log::commands)->error("{}", failure);
        reply.fail(CommandError::from_text(CommandError::Kind::Other, failure));
    });
}

}  // namespace revlane
