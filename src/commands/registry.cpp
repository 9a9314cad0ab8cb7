/*
 * Routes a page's call to its registered body and settles it once. dispatch wraps the callback in
 * a Reply before checking anything, so refusals use the same one-shot path as results.
 */
#include "commands/registry.hpp"

namespace revlane {

Reply::~Reply() {
    if (m_fn) send(false, to_compact(Json("command ended without a reply")));
}

void Reply::send(bool ok, std::string json) {
    if (!m_fn) return;  // answered already: a call gets one reply
    auto fn = std::move(m_fn);
    // A moved-from std::function has an unspecified value, so it is cleared explicitly: the check
    // above and the destructor both read emptiness as "answered".
    m_fn = nullptr;
    fn(ok, std::move(json));
}

namespace detail {
void report_body_exception(const std::string& command, const char* what, Reply& reply) {
    log::get(log::commands)->error("command {} failed: {}", command, what);
    reply.fail(CommandError::from_text(CommandError::Kind::Other, what));
}
}  // namespace detail

void CommandRegistry::dispatch(AppState& state, CommandCall call, ReplyFn reply_fn) const {
    Reply reply(std::move(reply_fn));
    if (!state.config.is_app_page(call.page_url))
        return reply.fail_text("Command " + call.name + " not allowed by ACL");
    auto it = m_commands.find(call.name);
    if (it == m_commands.end()) return reply.fail_text("Command " + call.name + " not found");
    it->second(state, call, std::move(reply));
}

}  // namespace revlane
