/*
 * The blocking read runs on a detached thread while the caller waits at most the bound. If time
 * runs out, the caller marks the exchange abandoned, and the thread passes its answer to
 * LateTokenRead instead. There the answer and the handler may come in either order; the second to
 * come triggers the call.
 */
#include "core/vault.hpp"

#include <condition_variable>
#include <thread>

namespace revlane {

void LateTokenRead::deliver(TokenRead read) {
    std::lock_guard lock(m_mutex);
    if (m_cancelled) return;
    if (!m_handler) {
        m_read = std::move(read);
        return;
    }
    // Under the lock, so that cancel() waits for a handler that is running.
    std::exchange(m_handler, nullptr)(std::move(read));
}

void LateTokenRead::on_arrival(Handler handler) {
    std::lock_guard lock(m_mutex);
    if (m_cancelled) return;
    if (!m_read) {
        m_handler = std::move(handler);
        return;
    }
    // The handler must not call back into this object: the mutex is held here and is not
    // recursive.
    handler(*std::exchange(m_read, std::nullopt));
}

void LateTokenRead::cancel() {
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    m_handler = nullptr;
}

StartupToken read_token_bounded(std::function<TokenRead()> read, std::chrono::milliseconds bound) {
    // The waiter and the reader settle under one lock who takes the answer: the
    // waiter within the bound, otherwise the late read.
    struct Exchange {
        std::mutex mutex;
        std::condition_variable arrived;
        std::optional<TokenRead> result;
        bool abandoned = false;
    };
    // Shared ownership keeps both objects alive for the detached thread after this function
    // returns.
    auto exchange = std::make_shared<Exchange>();
    auto late = std::make_shared<LateTokenRead>();
    std::thread([exchange, late, read = std::move(read)] {
        auto result = read();
        std::unique_lock lock(exchange->mutex);
        if (exchange->abandoned) {
            lock.unlock();
            return late->deliver(std::move(result));
        }
        exchange->result = std::move(result);
        exchange->arrived.notify_one();
    }).detach();

    std::unique_lock lock(exchange->mutex);
    // The predicate is checked once more at the timeout, so an answer stored just then is still
    // taken.
    if (!exchange->arrived.wait_for(lock, bound, [&] { return exchange->result.has_value(); })) {
        exchange->abandoned = true;
        return {std::nullopt, "the credential store did not answer within " + std::to_string(bound.count()) + " ms",
                late};
    }
    auto result = std::move(*exchange->result);
    if (!result) return {std::nullopt, result.error().text(), nullptr};
    return {std::move(*result), std::nullopt, nullptr};
}

}  // namespace revlane
