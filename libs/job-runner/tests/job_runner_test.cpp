// The runner against a real worker pool with short periods. Tests wait for
// conditions with a bound; the only fixed waits are a run's own work.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "revlane/base/runtime.hpp"
#include "revlane/jobs/job_runner.hpp"

namespace revlane::jobs {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool wait_until(const std::function<bool()>& done, Clock::duration bound = 10s) {
    const auto deadline = Clock::now() + bound;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Counts runs and tells when the job's task has let go of its function.
struct Probe {
    std::shared_ptr<std::atomic<int>> runs = std::make_shared<std::atomic<int>>(0);
    std::weak_ptr<std::atomic<int>> alive = runs;

    JobFunction counting() {
        return [runs = runs](RunDone done) {
            ++*runs;
            done();
        };
    }
    int count() const { return runs->load(); }
    // Once only the job holds the counter, its task ending frees it.
    bool task_ended() const { return alive.expired(); }
    void release() { runs.reset(); }
    std::shared_ptr<std::atomic<int>> counter() const { return alive.lock(); }
};

class JobRunnerTest : public ::testing::Test {
protected:
    Runtime runtime{2};
    JobRunner runner{runtime.context()};
};

TEST_F(JobRunnerTest, FirstRunIsImmediateAndRunsRepeat) {
    Probe probe;
    const auto start = Clock::now();
    runner.add_job("tick", 20ms, probe.counting());
    ASSERT_TRUE(wait_until([&] { return probe.count() >= 4; }));
    EXPECT_GE(Clock::now() - start, 60ms) << "four runs need three periods";
    EXPECT_TRUE(runner.has_job("tick"));
}

TEST_F(JobRunnerTest, AddingTheSameNameReplacesTheRunningJob) {
    Probe first, second;
    runner.add_job("monitor_pr", 30ms, first.counting());
    ASSERT_TRUE(wait_until([&] { return first.count() >= 1; }));
    auto first_counter = first.counter();
    first.release();

    runner.add_job("monitor_pr", 30ms, second.counting());
    const int first_runs = first_counter->load();
    std::weak_ptr<std::atomic<int>> first_alive = first_counter;
    first_counter.reset();

    // The old task ends at its next wait, without another run; the new one runs at once.
    ASSERT_TRUE(wait_until([&] { return first_alive.expired(); }));
    ASSERT_TRUE(wait_until([&] { return second.count() >= 3; }));
    EXPECT_GE(first_runs, 1);
    EXPECT_TRUE(runner.has_job("monitor_pr"));
}

TEST_F(JobRunnerTest, StopDuringARunTakesEffectAfterIt) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> started{0}, finished{0};
    auto holder = std::make_shared<int>(0);
    std::weak_ptr<int> task_alive = holder;
    runner.add_job("slow", 10ms, [&, released, holder](RunDone done) {
        ++started;
        released.wait();
        ++finished;
        done();
    });
    holder.reset();
    ASSERT_TRUE(wait_until([&] { return started == 1; }));

    ASSERT_TRUE(runner.stop_job("slow").has_value());
    EXPECT_FALSE(runner.has_job("slow"));
    EXPECT_EQ(finished, 0) << "the run in progress is not cut short";
    release.set_value();

    ASSERT_TRUE(wait_until([&] { return task_alive.expired(); }));
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(started, 1) << "no run starts after the stop";
}

TEST_F(JobRunnerTest, RunsAfterALongRunCatchUpBackToBackThenKeepThePeriod) {
    constexpr auto period = 600ms;
    std::mutex mutex;
    std::vector<Clock::time_point> starts, ends;
    // The schedule starts when the job is added.
    const auto t0 = Clock::now();
    runner.add_job("catch_up", period, [&](RunDone done) {
        {
            std::lock_guard lock(mutex);
            starts.push_back(Clock::now());
        }
        // The first run is the long one: its work takes three and a half periods.
        if (starts.size() == 1) std::this_thread::sleep_for(period * 7 / 2);
        {
            std::lock_guard lock(mutex);
            ends.push_back(Clock::now());
        }
        done();
    });
    ASSERT_TRUE(wait_until([&] {
        std::lock_guard lock(mutex);
        return ends.size() >= 6;
    }));
    ASSERT_TRUE(runner.stop_job("catch_up").has_value());

    std::lock_guard lock(mutex);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_GE(starts[i] - t0, period * i) << "run " << i << " started before its tick";
    // The three ticks that fell due during the long run follow it without pause...
    for (std::size_t i = 1; i <= 3; ++i)
        EXPECT_LT(starts[i] - ends[i - 1], period / 2) << "run " << i << " waited although it was overdue";
    // ...and the next one waits for its own tick again.
    EXPECT_GE(starts[4] - ends[3], period / 4);
}

TEST_F(JobRunnerTest, StoppingAnUnknownNameSucceeds) {
    EXPECT_TRUE(runner.stop_job("never_added").has_value());
    Probe probe;
    runner.add_job("other", 20ms, probe.counting());
    EXPECT_TRUE(runner.stop_job("never_added").has_value());
    EXPECT_TRUE(runner.has_job("other"));
}

TEST_F(JobRunnerTest, AStoppedJobEndsAndCanBeAddedAgain) {
    Probe probe;
    runner.add_job("again", 10ms, probe.counting());
    ASSERT_TRUE(wait_until([&] { return probe.count() >= 1; }));
    auto counter = probe.counter();
    probe.release();
    ASSERT_TRUE(runner.stop_job("again").has_value());
    std::weak_ptr<std::atomic<int>> alive = counter;
    counter.reset();
    ASSERT_TRUE(wait_until([&] { return alive.expired(); }));
    EXPECT_TRUE(runner.stop_job("again").has_value()) << "a second stop finds no entry";

    Probe later;
    runner.add_job("again", 10ms, later.counting());
    ASSERT_TRUE(wait_until([&] { return later.count() >= 2; }));
}

TEST_F(JobRunnerTest, AFaultInARunIsContainedAndTheScheduleGoesOn) {
    std::atomic<int> runs{0};
    runner.add_job("faulty", 10ms, [&](RunDone done) {
        const int run = ++runs;
        if (run == 1) throw std::runtime_error("boom");
        if (run == 2) return;  // loses its completion: the dropped RunDone ends the run
        done();
    });
    ASSERT_TRUE(wait_until([&] { return runs >= 4; }));
    EXPECT_TRUE(runner.has_job("faulty"));
}

TEST_F(JobRunnerTest, RunsOfOneJobNeverOverlapEvenWhenTheyEndOnAnotherThread) {
    std::atomic<int> active{0}, most{0}, runs{0};
    runner.add_job("async", 1ms, [&](RunDone done) {
        const int now = ++active;
        most = std::max(most.load(), now);
        ++runs;
        // The operation finishes on a thread of its own, as a network answer does.
        std::thread([&, done = std::move(done)]() mutable {
            std::this_thread::sleep_for(3ms);
            --active;
            done();
        }).detach();
    });
    ASSERT_TRUE(wait_until([&] { return runs >= 20; }));
    ASSERT_TRUE(runner.stop_job("async").has_value());
    ASSERT_TRUE(wait_until([&] { return active == 0; }));
    EXPECT_EQ(most, 1);
}

TEST_F(JobRunnerTest, AZeroPeriodRunsOnceASecond) {
    Probe probe;
    const auto start = Clock::now();
    runner.add_job("zero", std::uint32_t{0}, probe.counting());
    ASSERT_TRUE(wait_until([&] { return probe.count() >= 1; }));
    ASSERT_TRUE(wait_until([&] { return probe.count() >= 2; }));
    EXPECT_GE(Clock::now() - start, JobRunner::kShortestPeriod);
    ASSERT_TRUE(runner.stop_job("zero").has_value());
}

TEST(JobRunnerWithoutRuntime, StoppingAJobWhoseTaskIsGoneReportsAClosedChannel) {
    auto context = std::make_unique<asio::io_context>();
    JobRunner runner(*context);
    runner.add_job("monitor_pr", 1s, [](RunDone done) { done(); });
    // The runtime goes away with the job's task in it.
    context.reset();

    auto stopped = runner.stop_job("monitor_pr");
    ASSERT_FALSE(stopped.has_value());
    EXPECT_EQ(stopped.error().text(), "failed to stop job <monitor_pr> : channel closed");
    EXPECT_FALSE(runner.has_job("monitor_pr")) << "the entry is removed all the same";
    EXPECT_TRUE(runner.stop_job("monitor_pr").has_value());
}

}  // namespace
}  // namespace revlane::jobs
