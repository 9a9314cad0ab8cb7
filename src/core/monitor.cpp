/*
 * Runs the periodic check for requested reviews and announces the new ones. Each tick searches
 * GitHub, filters the result through the seen table in the application state, and passes what is
 * left to a chain of notifications. Everything after the search is driven by callbacks, and the
 * job's completion callback travels along to the last of them, so every path has to end by calling
 * it.
 */
#include "core/monitor.hpp"

#include <memory>
#include <vector>

#include "core/app_state.hpp"
#include "core/notification.hpp"
#include "revlane/base/log.hpp"

namespace revlane {
namespace {

// A value that is not an object, a missing member and a member of another type, null included, all
// give an empty string, so incomplete records still produce a notification.
std::string string_member(const Json& object, std::string_view name) {
    if (!object.is_object()) return {};
    auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A repository named "api" gives the title "Review Requested: api". The `url` entry is what the
// click handler later looks up under the same key.
NotificationRequest review_requested_notification(const Json& pull_request) {
    NotificationRequest request;
    auto repository = pull_request.find("repository");
    request.title = "Review Requested: " +
                    (repository != pull_request.end() ? string_member(*repository, "name") : std::string());
    request.body = string_member(pull_request, "title");
    request.category_identifier = std::string(kReviewRequestedCategory);
    request.user_info["url"] = string_member(pull_request, "url");
    return request;
}

// Sends the notifications one after another, each once the previous one's outcome is known.
struct Announcements : std::enable_shared_from_this<Announcements> {
    // Create it with make_shared: next() calls shared_from_this(), which needs an owning
    // shared_ptr.
    Announcements(AppState& state, std::vector<Json> pull_requests, std::function<void()> done)
        : state(state), pull_requests(std::move(pull_requests)), done(std::move(done)) {}

    void next() {
        if (index == pull_requests.size()) return done();
        // The index moves on before the send, so the callback continues with the following record,
        // even if it runs before send_notification() returns.
        const Json& pull_request = pull_requests[index++];
        // The captured pointer is what keeps this object alive while a notification is pending.
        send_notification(state, review_requested_notification(pull_request), [self = shared_from_this()] { self->next(); });
    }

    AppState& state;
    std::vector<Json> pull_requests;
    std::size_t index = 0;
    std::function<void()> done;
};

}  // namespace

void start_review_monitor(AppState& state) {
    // Read once, when the job is added: a changed interval takes effect only when the monitor is
    // started again.
    const std::uint32_t interval = state.settings->snapshot().monitor_interval;
    state.jobs->add_job(std::string(kMonitorJob), interval, [&state](jobs::RunDone done) {
        // std::function requires a copyable callable, and a shared_ptr capture satisfies that even
        // if RunDone can only be moved.
        auto shared_done = std::make_shared<jobs::RunDone>(std::move(done));
        run_review_check(state, [shared_done] { (*shared_done)(); });
    });
}

expected<void, jobs::StopJobError> stop_review_monitor(AppState& state) {
    return state.jobs->stop_job(std::string(kMonitorJob));
}

void run_review_check(AppState& state, std::function<void()> done) {
    log::get(log::commands)->debug("Monitoring tick");
    state.github->search_pull_requests(
        github::PullRequestFilter::ReviewRequested,
        [&state, done = std::move(done)](github::GithubResult<github::ApiResponse> result) mutable {
            // A failed search leaves the seen table untouched, so its pull requests are still new
            // to the next check that succeeds.
            if (!result) {
                log::get(log::app_state)->error("Error fetching review requested pull requests: {}",
                                                result.error().text());
                return done();
            }
            // The table's lock is held inside record() for the bookkeeping only.
            auto first_seen = state.seen_pull_requests.record(
                result->data ? pull_requests_of_search(*result->data) : std::vector<Json>{});
            // With nothing new, next() calls `done` straight away and the temporary object is
            // released.
            std::make_shared<Announcements>(state, std::move(first_seen), std::move(done))->next();
        });
}

}  // namespace revlane
