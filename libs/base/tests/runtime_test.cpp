#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "revlane/base/main_thread.hpp"
#include "revlane/base/runtime.hpp"

namespace revlane {
namespace {

TEST(Runtime, TasksRunOnWorkersNotTheCaller) {
    Runtime runtime(2);
    std::promise<std::thread::id> ran_on;
    runtime.spawn([&] { ran_on.set_value(std::this_thread::get_id()); });
    auto id = ran_on.get_future().get();
    EXPECT_NE(id, std::this_thread::get_id());
}

TEST(Runtime, TimersFireOnTheRuntime) {
    Runtime runtime(2);
    std::promise<void> fired;
    asio::steady_timer timer(runtime.context(), std::chrono::milliseconds(5));
    timer.async_wait([&](const std::error_code& error) {
        if (!error) fired.set_value();
    });
    EXPECT_EQ(fired.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

TEST(MainThread, WorkersGetResultsComputedOnTheMainThread) {
    GlibMainThread main_thread;
    Runtime runtime(2);
    std::promise<std::pair<std::thread::id, int>> result;
    const auto main_id = std::this_thread::get_id();
    runtime.spawn([&] {
        std::pair<std::thread::id, int> computed;
        const bool ran = main_thread.invoke([&] { computed = {std::this_thread::get_id(), 42}; });
        EXPECT_TRUE(ran);
        result.set_value(computed);
    });
    auto future = result.get_future();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, FALSE);
    ASSERT_EQ(future.wait_for(std::chrono::milliseconds(0)), std::future_status::ready);
    auto [thread, value] = future.get();
    EXPECT_EQ(thread, main_id);
    EXPECT_EQ(value, 42);
}

TEST(MainThread, InvokeOnTheMainThreadRunsAtOnce) {
    GlibMainThread main_thread;
    // Waiting on its own queue would deadlock; it must run in place.
    int value = 0;
    EXPECT_TRUE(main_thread.invoke([&] { value = 7; }));
    EXPECT_EQ(value, 7);
}

// The end of the program: the main loop has stopped, and a worker still asks it for
// window work. Closing the main thread lets that worker go on, so it can be joined.
TEST(MainThread, AfterItClosesNoTaskRunsAndNoWorkerWaitsForIt) {
    GlibMainThread main_thread;
    std::atomic<int> ran{0};
    std::promise<bool> waited;
    std::thread worker([&] { waited.set_value(main_thread.invoke([&] { ++ran; })); });
    // The worker's task is queued: the main loop holds a source for it.
    while (!g_main_context_pending(nullptr)) std::this_thread::yield();
    main_thread.post([&] { ++ran; });
    main_thread.close();
    auto outcome = waited.get_future();
    ASSERT_EQ(outcome.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the worker still waits";
    EXPECT_FALSE(outcome.get());
    worker.join();

    // Later posts and invokes from other threads are dropped as well, at once.
    std::thread late([&] {
        main_thread.post([&] { ++ran; });
        EXPECT_FALSE(main_thread.invoke([&] { ++ran; }));
    });
    late.join();
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_EQ(ran.load(), 0);
}

}  // namespace
}  // namespace revlane

namespace revlane {
namespace {
TEST(MainThread, PostedTasksRunOnTheMainThreadInOrderEvenWhenItIsIdle) {
    GlibMainThread main_thread;
    const auto main_id = std::this_thread::get_id();
    std::vector<int> order;
    std::atomic<bool> off_main{false};
    // The main thread is not iterating while the other thread posts, so nothing may
    // run on the posting thread.
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i)
            main_thread.post([&, i] {
                if (std::this_thread::get_id() != main_id) off_main = true;
                order.push_back(i);
            });
    });
    poster.join();
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_FALSE(off_main);
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}
}  // namespace
}  // namespace revlane
