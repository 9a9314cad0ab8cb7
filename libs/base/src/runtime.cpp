#include "revlane/base/runtime.hpp"

#include <algorithm>

namespace revlane {

unsigned Runtime::default_thread_count() {
    // Requests in flight do not hold threads, so a few workers carry the load;
    // the blocking work (credential store, file writes) is short.
    return std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
}

Runtime::Runtime(unsigned threads) : m_work(asio::make_work_guard(m_context)) {
    m_threads.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) m_threads.emplace_back([this] { m_context.run(); });
}

Runtime::~Runtime() { stop(); }

void Runtime::spawn(std::function<void()> task) { asio::post(m_context, std::move(task)); }

void Runtime::stop() {
    m_work.reset();
    m_context.stop();
    for (auto& thread : m_threads) {
        if (!thread.joinable()) continue;
        // A worker that stops the runtime cannot wait for itself.
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();
    }
    m_threads.clear();
}

}  // namespace revlane
