#include "revlane/jobs/job_runner.hpp"

#include <asio/bind_executor.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>

#include <algorithm>
#include <exception>

#include "revlane/base/log.hpp"

namespace revlane::jobs {
namespace detail {

constexpr std::string_view kLogTarget = "revlane_job_runner";

// Whether the runner, and so the runtime it posts to, is still there. Work that
// finishes late (a run whose network answer arrives during shutdown) posts nothing
// once it is closed.
struct RunnerLife {
    std::mutex mutex;
    bool open = true;
};

struct JobTask;

// The stop channel between the runner's table (the sender) and one job task (the
// receiver). It carries no value: a stop signal, or the sender going away, ends it.
struct StopChannel {
    std::mutex mutex;
    bool ended = false;
    bool receiver_alive = true;
    std::weak_ptr<JobTask> task;

    bool has_ended() {
        std::lock_guard lock(mutex);
        return ended;
    }
};

struct JobTask : std::enable_shared_from_this<JobTask> {
    using Strand = asio::strand<asio::io_context::executor_type>;

    JobTask(std::string name, JobRunner::Period period, JobFunction fn, std::shared_ptr<StopChannel> channel,
            std::shared_ptr<RunnerLife> life, asio::io_context& context)
        : name(std::move(name)),
          period(period),
          fn(std::move(fn)),
          channel(std::move(channel)),
          life(std::move(life)),
          strand(asio::make_strand(context)),
          next_tick(std::chrono::steady_clock::now()) {}

    ~JobTask() {
        std::lock_guard lock(channel->mutex);
        channel->receiver_alive = false;
    }

    // Everything below runs on the job's strand.

    // Waits for the next tick or the end of the channel, whichever comes first.
    void wait() {
        if (channel->has_ended()) return;
        // The timer lives in its pending wait only, so it never outlives the runtime.
        auto timer = std::make_shared<asio::steady_timer>(strand, next_tick);
        waiting = timer;
        timer->async_wait(asio::bind_executor(strand, [self = shared_from_this(), timer](std::error_code error) {
            self->waiting.reset();
            if (self->channel->has_ended()) return;
            if (error) return self->wait();
            self->next_tick += self->period;
            self->run();
        }));
    }

    void run() {
        auto self = shared_from_this();
        RunDone done([self] { self->post([self] { self->wait(); }); });
        try {
            fn(std::move(done));
        } catch (const std::exception& e) {
            log::get(kLogTarget)->error("job <{}> failed: {}", name, e.what());
        } catch (...) {
            log::get(kLogTarget)->error("job <{}> failed", name);
        }
    }

    // Interrupts a pending wait so that the loop sees the ended channel.
    void wake() {
        if (auto timer = waiting.lock()) timer->cancel();
    }

    template <class Fn>
    void post(Fn fn) {
        std::lock_guard lock(life->mutex);
        if (life->open) asio::post(strand, std::move(fn));
    }

    const std::string name;
    const JobRunner::Period period;
    JobFunction fn;
    std::shared_ptr<StopChannel> channel;
    std::shared_ptr<RunnerLife> life;
    Strand strand;
    std::chrono::steady_clock::time_point next_tick;
    std::weak_ptr<asio::steady_timer> waiting;
};

// The runner's end of a stop channel. Dropping it closes the channel.
struct StopSender {
    explicit StopSender(std::shared_ptr<StopChannel> channel) : channel(std::move(channel)) {}
    ~StopSender() { end(); }

    // Ends the channel; false when its receiver, the job task, is already gone.
    bool end() {
        std::shared_ptr<JobTask> task;
        {
            std::lock_guard lock(channel->mutex);
            if (!channel->receiver_alive) return false;
            channel->ended = true;
            task = channel->task.lock();
        }
        if (task) task->post([task] { task->wake(); });
        return true;
    }

    std::shared_ptr<StopChannel> channel;
};

}  // namespace detail

JobRunner::JobRunner(asio::io_context& context)
    : m_context(context), m_life(std::make_shared<detail::RunnerLife>()) {}

JobRunner::~JobRunner() {
    // The runtime may already be gone (it stops first at the end of the process):
    // nothing is posted to it from here on.
    {
        std::lock_guard lock(m_life->mutex);
        m_life->open = false;
    }
    std::lock_guard lock(m_mutex);
    m_senders.clear();
}

void JobRunner::add_job(const std::string& name, std::uint32_t period_seconds, JobFunction fn) {
    add_job(name, std::chrono::seconds(period_seconds), std::move(fn));
}

void JobRunner::add_job(const std::string& name, Period period, JobFunction fn) {
    if (period <= Period::zero()) {
        log::get(detail::kLogTarget)->info("job <{}>: a period of zero runs it once a second", name);
        period = kShortestPeriod;
    }
    auto channel = std::make_shared<detail::StopChannel>();
    auto task = std::make_shared<detail::JobTask>(name, period, std::move(fn), channel, m_life, m_context);
    channel->task = task;
    {
        std::lock_guard lock(m_mutex);
        // Replacing the entry drops the old sender, which closes the old job's channel.
        m_senders.insert_or_assign(name, std::make_unique<detail::StopSender>(channel));
    }
    task->post([task] { task->wait(); });
}

expected<void, StopJobError> JobRunner::stop_job(const std::string& name) {
    std::lock_guard lock(m_mutex);
    auto it = m_senders.find(name);
    if (it == m_senders.end()) return {};
    const bool delivered = it->second->end();
    m_senders.erase(it);
    if (!delivered) return unexpected(StopJobError{name, "channel closed"});
    return {};
}

bool JobRunner::has_job(const std::string& name) const {
    std::lock_guard lock(m_mutex);
    return m_senders.contains(name);
}

}  // namespace revlane::jobs
