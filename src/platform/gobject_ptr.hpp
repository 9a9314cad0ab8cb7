#pragma once
// One owned reference to a GObject, released when the owner goes.
#include <glib-object.h>

#include <utility>

namespace revlane {

template <class T>
class GObjectPtr {
public:
    GObjectPtr() = default;
    // Takes over a reference the caller owns (a *_new() result).
    explicit GObjectPtr(T* adopted) : m_object(adopted) {}
    GObjectPtr(GObjectPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr&& other) noexcept {
        if (this != &other) reset(std::exchange(other.m_object, nullptr));
        return *this;
    }
    GObjectPtr(const GObjectPtr&) = delete;
    GObjectPtr& operator=(const GObjectPtr&) = delete;
    ~GObjectPtr() { reset(); }

    static GObjectPtr ref(T* object) { return GObjectPtr(static_cast<T*>(g_object_ref(object))); }

    void reset(T* adopted = nullptr) {
        if (m_object) g_object_unref(m_object);
        m_object = adopted;
    }
    T* get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};

}  // namespace revlane
