#pragma once
// Named background jobs, each a function called once per period until the job is
// stopped. Jobs run on the caller's worker pool (an Asio io_context); the runner has
// no thread of its own.
//
// Schedule: the first run starts at once; later ticks fall due every period after
// the first one. Runs of one job never overlap: a run that lasts longer than a period
// is followed by the ticks that fell due meanwhile, back to back, until the schedule
// has caught up. No tick is skipped.
//
// A period of zero cannot make a schedule; it is taken as the shortest period, one
// second, so that a job added with it still runs and never spins.
#include <asio/io_context.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "revlane/base/expected.hpp"

namespace revlane::jobs {

// Ends one run. Calling it more than once does nothing; a RunDone dropped without a
// call ends the run all the same, so a job whose operation loses its callback keeps
// its schedule instead of stalling for ever.
class RunDone {
public:
    explicit RunDone(std::function<void()> fn) : m_fn(std::move(fn)) {}
    RunDone(RunDone&& other) noexcept : m_fn(std::exchange(other.m_fn, nullptr)) {}
    RunDone& operator=(RunDone&&) = delete;
    RunDone(const RunDone&) = delete;
    ~RunDone() { (*this)(); }
    void operator()() {
        if (auto fn = std::exchange(m_fn, nullptr)) fn();
    }

private:
    std::function<void()> m_fn;
};

// One run of a job: starts its work and calls `done` when the work has finished,
// from any thread. A function that throws ends its run; the job keeps its schedule.
using JobFunction = std::function<void(RunDone done)>;

struct StopJobError {
    std::string name;
    std::string reason;  // "channel closed" when the job's task had already ended
    std::string text() const { return "failed to stop job <" + name + "> : " + reason; }
};

namespace detail {
struct StopSender;
struct RunnerLife;
}  // namespace detail

class JobRunner {
public:
    using Period = std::chrono::steady_clock::duration;
    static constexpr Period kShortestPeriod = std::chrono::seconds(1);

    explicit JobRunner(asio::io_context& context);
    // Closes every job's channel; their tasks end at their next wait.
    ~JobRunner();
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    // Starts `fn` every `period_seconds`, replacing a job of the same name: the old
    // one finishes a run in progress and ends at its next wait.
    void add_job(const std::string& name, std::uint32_t period_seconds, JobFunction fn);
    // The same with any period (tests use short ones); zero is taken as kShortestPeriod.
    void add_job(const std::string& name, Period period, JobFunction fn);

    // Stops the job of that name after a run in progress. Stopping a name that has no
    // job succeeds and does nothing.
    expected<void, StopJobError> stop_job(const std::string& name);

    bool has_job(const std::string& name) const;

private:
    asio::io_context& m_context;
    std::shared_ptr<detail::RunnerLife> m_life;
    mutable std::mutex m_mutex;
    std::map<std::string, std::unique_ptr<detail::StopSender>> m_senders;
};

}  // namespace revlane::jobs
