#pragma once
// The review-request monitor: the periodic job "monitor_pr" that announces, once
// each, the open pull requests whose review is requested from the signed-in user.
#include <functional>
#include <string_view>

#include "revlane/jobs/job_runner.hpp"

namespace revlane {

struct AppState;

inline constexpr std::string_view kMonitorJob = "monitor_pr";

// Adds "monitor_pr" with the current `monitorInterval`, replacing a running monitor;
// the first check runs at once.
void start_review_monitor(AppState& state);

// Stops "monitor_pr" after a check in progress; nothing to do when it is not running.
expected<void, jobs::StopJobError> stop_review_monitor(AppState& state);

// One check: the review-requested search, the seen table updated, one notification
// per pull request not seen before, in result order. `done` runs when it is over.
void run_review_check(AppState& state, std::function<void()> done);

}  // namespace revlane
