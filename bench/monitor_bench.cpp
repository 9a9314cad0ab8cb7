// Figures for the review-request monitor: 10,000 checks in one process against the
// local stand-in, as the job runs them. Prints resident memory before and after,
// CPU time per check and the TCP connections used; asserts nothing.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>

#include "core/monitor.hpp"
#include "core/notification.hpp"
#include "recording_notifier.hpp"
#include "standin.hpp"
#include "test_app.hpp"

namespace {

using namespace revlane;

long resident_kib() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Adds user and system time over all threads of the process, so work done off the main thread is
// counted too.
double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Waits for each check's completion callback before starting the next, so checks never overlap.
void checks(AppState& state, int count) {
    for (int i = 0; i < count; ++i) {
        std::promise<void> done;
        run_review_check(state, [&done] { done.set_value(); });
        done.get_future().wait();
    }
}

}  // namespace

int main() {
    revlane::testing::Standin standin;
    ::setenv("REVLANE_GRAPHQL_URL", standin.graphql_url().c_str(), 1);
    ::setenv("REVLANE_REST_URL", standin.rest_url().c_str(), 1);
    revlane::testing::TestApp app("ghp_bench");
    auto notifier = std::make_unique<revlane::testing::RecordingNotifier>();
    // Ownership moves to the state on the next line; this pointer is kept to read the count at the
    // end.
    auto* recorded = notifier.get();
    app.state().notifier = std::move(notifier);
    if (!register_notification_handler(app.state())) return 1;

    std::promise<bool> profile;
    app.state().github->user_profile([&profile](auto result) { profile.set_value(result.has_value()); });
    if (!profile.get_future().get()) {
        std::fprintf(stderr, "the stand-in gave no profile\n");
        return 1;
    }

    constexpr int kWarmUp = 100;
    constexpr int kChecks = 10000;
    // Memory and connections set up by the first checks fall before the baseline and don't show as
    // growth.
    checks(app.state(), kWarmUp);
    standin.reset();
    const long rss_before = resident_kib();
    const double cpu_before = cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    checks(app.state(), kChecks);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = cpu_seconds() - cpu_before;
    const long rss_after = resident_kib();
    const auto stats = standin.stats();

    std::printf("monitor checks: %d after %d warm-up checks, %.2f s wall, %.1f checks/s\n", kChecks, kWarmUp, wall,
                kChecks / wall);
    std::printf("resident memory: %ld KiB before, %ld KiB after (%+ld KiB)\n", rss_before, rss_after,
                rss_after - rss_before);
    // For example, 2.5 s of CPU over 10,000 checks prints as 250.0 us.
    std::printf("CPU time of the process per check: %.1f us\n", cpu / kChecks * 1e6);
    std::printf("requests served: %d, TCP connections used: %d\n", stats["requests"].get<int>(),
                stats["connections"].get<int>());
    // The recorder isn't cleared after the warm-up, so its notifications are included.
    std::printf("notifications: %zu (all in the first check), seen pull requests: %zu\n", recorded->sent().size(),
                app.state().seen_pull_requests.size());
    return 0;
}
