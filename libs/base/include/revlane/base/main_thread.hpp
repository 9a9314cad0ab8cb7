#pragma once
// The seam through which worker tasks ask the main thread for window work.
#include <functional>
#include <future>
#include <type_traits>

namespace revlane {

class MainThread {
public:
    virtual ~MainThread() = default;
    // Queues `task` to run on the main thread; returns at once.
    virtual void post(std::function<void()> task) = 0;
    virtual bool is_current() const = 0;

    // Runs `fn` on the main thread and waits for its result. Called on the main thread
    // itself it runs at once, so it never waits on its own queue.
    template <class Fn>
    auto invoke(Fn fn) -> std::invoke_result_t<Fn> {
        using R = std::invoke_result_t<Fn>;
        if (is_current()) return fn();
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
        auto result = task->get_future();
        post([task] { (*task)(); });
        return result.get();
    }
};

// The GLib main context of the process (the GTK thread in the app, the host's loop headless).
class GlibMainThread final : public MainThread {
public:
    GlibMainThread();  // the calling thread becomes the main thread
    void post(std::function<void()> task) override;
    bool is_current() const override;

private:
    std::thread::id m_owner;
};

}  // namespace revlane
