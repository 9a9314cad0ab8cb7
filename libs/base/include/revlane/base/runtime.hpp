#pragma once
// The asynchronous runtime: a pool of worker threads with timers. Commands marked
// async, background jobs and the update loop run here.
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include <functional>
#include <thread>
#include <vector>

namespace revlane {

class Runtime {
public:
    explicit Runtime(unsigned threads = default_thread_count());
    ~Runtime();  // stops and joins every worker
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    void spawn(std::function<void()> task);
    asio::io_context& context() { return m_context; }
    asio::io_context::executor_type executor() { return m_context.get_executor(); }

    void stop();
    static unsigned default_thread_count();

private:
    asio::io_context m_context;
    asio::executor_work_guard<asio::io_context::executor_type> m_work;
    std::vector<std::thread> m_threads;
};

}  // namespace revlane
