#pragma once
// The seam through which worker tasks ask the main thread for window work.
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace revlane {

class MainThread {
public:
    virtual ~MainThread() = default;
    // Queues `task` to run on the main thread; returns at once. Once the main thread has
    // closed, the task is dropped without running.
    virtual void post(std::function<void()> task) = 0;
    virtual bool is_current() const = 0;

    // Runs `fn` on the main thread and waits until it has run; true then. Called on the
    // main thread itself it runs at once, so it never waits on its own queue. Returns
    // false without running it when the main thread closes first: as the program ends,
    // a worker must not wait for a main loop that no longer turns.
    template <class Fn>
    bool invoke(Fn fn) {
        if (is_current()) {
            fn();
            return true;
        }
        auto task = std::make_shared<std::packaged_task<void()>>([fn = std::move(fn)]() mutable { fn(); });
        auto ran = task->get_future();
        post([task] { (*task)(); });
        task.reset();  // a dropped post is the last owner: its end breaks the promise
        try {
            ran.get();
        } catch (const std::future_error&) {
            return false;
        }
        return true;
    }
};

// The GLib main context of the process (the GTK thread in the app, the host's loop headless).
class GlibMainThread final : public MainThread {
public:
    GlibMainThread();  // the calling thread becomes the main thread
    void post(std::function<void()> task) override;
    bool is_current() const override;
    // From here on no task runs: the queued ones and any posted later are dropped, and
    // workers waiting in invoke() go on. For the end of the program, once the main loop
    // has stopped, before the threads that may wait on it are joined.
    void close();

private:
    struct Queue;
    struct QueuedTask;
    std::thread::id m_owner;
    std::shared_ptr<Queue> m_queue;
};

}  // namespace revlane
