#include "revlane/base/main_thread.hpp"

#include <glib.h>

namespace revlane {

GlibMainThread::GlibMainThread() : m_owner(std::this_thread::get_id()) {}

void GlibMainThread::post(std::function<void()> task) {
    auto* boxed = new std::function<void()>(std::move(task));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

bool GlibMainThread::is_current() const { return std::this_thread::get_id() == m_owner; }

}  // namespace revlane
