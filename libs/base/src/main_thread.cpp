#include "revlane/base/main_thread.hpp"

#include <glib.h>

#include <cstdint>
#include <map>
#include <mutex>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#include <sanitizer/tsan_interface.h>
#define REVLANE_THREAD_SANITIZER 1
#endif
#endif

namespace revlane {
namespace {

// GLib hands a source's data to the thread that runs the main loop under its own
// lock, which ThreadSanitizer cannot see inside the uninstrumented library; these
// tell it that everything written before the hand-over is visible after it.
void hand_over(void* data) {
#ifdef REVLANE_THREAD_SANITIZER
    __tsan_release(data);
#else
    (void)data;
#endif
}

void take_over(void* data) {
#ifdef REVLANE_THREAD_SANITIZER
    __tsan_acquire(data);
#else
    (void)data;
#endif
}

}  // namespace

// The tasks waiting for their turn on the main loop; each queued GLib source takes
// its own out when it runs, and a close takes them all.
struct GlibMainThread::Queue {
    std::mutex mutex;
    bool closed = false;
    std::uint64_t next_id = 0;
    std::map<std::uint64_t, std::function<void()>> tasks;

    std::function<void()> take(std::uint64_t id) {
        std::lock_guard lock(mutex);
        auto node = tasks.extract(id);
        return node.empty() ? std::function<void()>() : std::move(node.mapped());
    }
};

// What one queued GLib source runs: its task, if the queue still holds it.
struct GlibMainThread::QueuedTask {
    std::shared_ptr<Queue> queue;
    std::uint64_t id;
};

GlibMainThread::GlibMainThread() : m_owner(std::this_thread::get_id()), m_queue(std::make_shared<Queue>()) {}

void GlibMainThread::post(std::function<void()> task) {
    std::uint64_t id = 0;
    {
        std::lock_guard lock(m_queue->mutex);
        if (!m_queue->closed) {
            id = ++m_queue->next_id;
            m_queue->tasks.emplace(id, std::move(task));
        }
    }
    // Closed: the task ends as it leaves, off the lock (what it holds may post again).
    if (id == 0) return;
    // Always queued on the default context, never run in place: g_main_context_invoke
    // would run it on the calling thread whenever that thread can acquire the context.
    auto* queued = new QueuedTask{m_queue, id};
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            take_over(data);
            auto* queued = static_cast<QueuedTask*>(data);
            if (auto task = queued->queue->take(queued->id)) task();
            return G_SOURCE_REMOVE;
        },
        queued,
        [](gpointer data) {
            take_over(data);
            delete static_cast<QueuedTask*>(data);
        });
    hand_over(queued);
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

bool GlibMainThread::is_current() const { return std::this_thread::get_id() == m_owner; }

void GlibMainThread::close() {
    std::map<std::uint64_t, std::function<void()>> dropped;
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->closed = true;
        dropped.swap(m_queue->tasks);
    }
    // Ending the tasks here, off the lock, releases the workers that wait for them.
}

}  // namespace revlane
