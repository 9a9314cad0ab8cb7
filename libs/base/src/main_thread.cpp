#include "revlane/base/main_thread.hpp"

#include <glib.h>

namespace revlane {

GlibMainThread::GlibMainThread() : m_owner(std::this_thread::get_id()) {}

void GlibMainThread::post(std::function<void()> task) {
    // Always queued on the default context, never run in place: g_main_context_invoke
    // would run it on the calling thread whenever that thread can acquire the context.
    auto* boxed = new std::function<void()>(std::move(task));
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

bool GlibMainThread::is_current() const { return std::this_thread::get_id() == m_owner; }

}  // namespace revlane
