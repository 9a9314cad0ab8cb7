/*
 * Shows notifications through libnotify and turns the user's answers into NotificationResponse
 * values for one registered handler. The public methods hand their work to the main thread, where
 * the shared Impl holds the categories, the handler and the notifications still on screen. Each
 * notification gets an integer key; signal callbacks carry that key with a weak pointer to Impl
 * and use it to find the notification's user_info. Categories have to be registered before a
 * request that names them is shown, or their action buttons are missing. Posted work shares
 * ownership of Impl, so it can still run after the notifier itself is destroyed.
 */
#include "platform/libnotify_notifier.hpp"

#include <gio/gio.h>
#include <libnotify/notify.h>

#include <map>

#include "platform/gobject_ptr.hpp"
#include "revlane/base/log.hpp"

namespace revlane {
namespace {

constexpr const char* kServerName = "org.freedesktop.Notifications";
constexpr const char* kDefaultAction = "default";
// NotificationClosed reason 2: the user dismissed the notification.
constexpr gint kClosedByUser = 2;

// Without a GError the fallback is the text. The prefix is stripped from a copy because the
// stripping rewrites the error in place and the caller's error is const.
std::string error_text(const GError* error, const char* fallback) {
    if (!error) return fallback;
    // "GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: The name ..." reads as its message.
    g_autoptr(GError) copy = g_error_copy(error);
    g_dbus_error_strip_remote_error(copy);
    return copy->message;
}

// Asks the bus itself who owns the name, which does not start the service. A failed call leaves no
// reply and counts as no owner.
bool name_has_owner(GDBusConnection* bus, const char* name) {
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    // g_variant_get writes a gboolean, which is int-sized, so a C++ bool must not be passed here.
    gboolean owned = FALSE;
    if (reply) g_variant_get(reply, "(b)", &owned);
    return owned;
}

}  // namespace

// Lives on the main thread; callbacks hold it weakly so that a notification answered
// after the notifier is gone finds nothing to call.
struct LibnotifyNotifier::Impl : std::enable_shared_from_this<Impl> {
    // State of a notification on screen, kept from a successful show until after its "closed"
    // signal. `acted` records that an action was already delivered, so the closing that follows is
    // not reported as a dismissal too.
    struct Shown {
        GObjectPtr<NotifyNotification> notification;
        std::map<std::string, std::string> user_info;
        bool acted = false;
    };
    // Heap-allocated data for one C callback, one per action and one for the "closed" signal. GLib
    // or libnotify deletes it through the destroy function passed with it, so callbacks must not
    // free it.
    struct CallbackContext {
        std::weak_ptr<Impl> impl;
        int key;
    };

    Impl(std::string application_id, MainThread& main_thread)
        : application_id(std::move(application_id)), main_thread(main_thread) {}

    // Builds, wires up and shows one notification, then calls `done` once with the outcome.
    // Actions and the "closed" handler are attached before the show call, so no answer can arrive
    // without a receiver. If showing fails, the local pointer drops the notification and nothing
    // enters `shown`.
    void show(const NotificationRequest& request, const NotificationSent& done) {
        if (closed) return done(unexpected(std::string("the notification service is shut down")));
        // The subtitle has no field of its own and becomes the first line of the body: "Review"
        // and "2 files" give "Review\n2 files".
        std::string body = request.subtitle ? *request.subtitle + "\n" + request.body : request.body;
        GObjectPtr<NotifyNotification> notification(
            notify_notification_new(request.title.c_str(), body.c_str(), nullptr));
        NotifyNotification* n = notification.get();
        notify_notification_set_hint_string(n, "desktop-entry", application_id.c_str());
        // Keys start at 1 and are not reused, so a late callback for an erased notification cannot
        // hit a newer one.
        const int key = ++last_key;
        // A click on the notification itself is its default action.
        add_action(n, key, kDefaultAction, "Open");
        if (request.category_identifier) {
            notify_notification_set_hint_string(n, "category", request.category_identifier->c_str());
            // A category that was not registered still sets the hint but adds no buttons; the
            // default action remains.
            if (auto category = categories.find(*request.category_identifier); category != categories.end())
                for (const auto& action : category->second) add_action(n, key, action.identifier, action.title);
        }
        g_signal_connect_data(n, "closed", G_CALLBACK(&Impl::on_closed), new CallbackContext{weak_from_this(), key},
                              [](gpointer data, GClosure*) { delete static_cast<CallbackContext*>(data); },
                              GConnectFlags(0));

        g_autoptr(GError) error = nullptr;
        if (!notify_notification_show(n, &error)) return done(unexpected(error_text(error, "not shown")));
        // Kept referenced until closed, or its answers would never arrive.
        shown.emplace(key, Shown{std::move(notification), request.user_info});
        done({});
    }

    void add_action(NotifyNotification* n, int key, const std::string& identifier, const std::string& title) {
        notify_notification_add_action(n, identifier.c_str(), title.c_str(), &Impl::on_action,
                                       new CallbackContext{weak_from_this(), key},
                                       [](gpointer data) { delete static_cast<CallbackContext*>(data); });
    }

    // Runs when the user picks an action. The key may already be gone from `shown`, in which case
    // the answer is dropped. The reserved default identifier becomes Kind::Default; other
    // identifiers are passed on as Kind::Custom.
    static void on_action(NotifyNotification*, char* action, gpointer data) {
        auto* context = static_cast<CallbackContext*>(data);
        auto impl = context->impl.lock();
        if (!impl || !action) return;
        auto it = impl->shown.find(context->key);
        if (it == impl->shown.end()) return;
        // Set before delivery, because on_closed reads it to tell an answered notification from a
        // dismissed one.
        it->second.acted = true;
        NotificationResponse response;
        if (std::string_view(action) == kDefaultAction) {
            response.kind = NotificationResponse::Kind::Default;
        } else {
            response.kind = NotificationResponse::Kind::Custom;
            response.action_identifier = action;
        }
        response.user_info = it->second.user_info;
        impl->deliver(response);
    }

    static void on_closed(NotifyNotification* n, gpointer data) {
        auto* context = static_cast<CallbackContext*>(data);
        auto impl = context->impl.lock();
        if (!impl) return;
        auto it = impl->shown.find(context->key);
        if (it == impl->shown.end()) return;
        // Other reasons, such as a timeout, produce no response; the entry is still erased below.
        if (!it->second.acted && notify_notification_get_closed_reason(n) == kClosedByUser) {
            NotificationResponse response;
            response.kind = NotificationResponse::Kind::Dismissed;
            response.user_info = it->second.user_info;
            impl->deliver(response);
        }
        // Released after the signal's emission has finished with it.
        impl->main_thread.post([weak = impl->weak_from_this(), key = context->key] {
            if (auto alive = weak.lock()) alive->shown.erase(key);
        });
    }

    void deliver(const NotificationResponse& response) {
        // The handler is run from a copy because it may replace or clear `handler`, for instance
        // by destroying the notifier, while it is still executing.
        NotificationHandler copy = handler;
        if (copy) copy(response);
    }

    // Uses GetCapabilities as a probe: the list in the reply is not read, and getting a reply at
    // all counts as permission. Without a bus `done` is called at once, otherwise when the
    // asynchronous call ends.
    void ask(NotificationSent done) {
        g_autoptr(GError) error = nullptr;
        g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (!bus) return done(unexpected(error_text(error, "no session bus")));
        // The C callback takes a single pointer, so `done` moves to the heap and the callback's
        // unique_ptr takes it back and frees it on both outcomes.
        auto* boxed = new NotificationSent(std::move(done));
        g_dbus_connection_call(
            bus, kServerName, "/org/freedesktop/Notifications", kServerName, "GetCapabilities", nullptr,
            G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<NotificationSent> done(static_cast<NotificationSent*>(data));
                g_autoptr(GError) error = nullptr;
                g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                if (!reply) return (*done)(unexpected(error_text(error, "no notification server")));
                (*done)({});
            },
            boxed);
    }

    const std::string application_id;
    MainThread& main_thread;
    std::map<std::string, std::vector<NotificationAction>> categories;
    NotificationHandler handler;
    std::map<int, Shown> shown;
    int last_key = 0;
    bool closed = false;
};

// Checks in order for a session bus, a running or startable server, a working libnotify and an
// answer from the server. The first check that fails is logged and yields a NoopNotifier, so the
// caller gets a usable object in each case.
std::unique_ptr<Notifier> LibnotifyNotifier::open(const std::string& application_id, MainThread& main_thread) {
    auto logger = log::get(log::notification);
    g_autoptr(GError) error = nullptr;
    g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        logger->info("No desktop notifications: {}", error_text(error, "no session bus"));
        return std::make_unique<NoopNotifier>();
    }
    // A server that is not running yet would be started by the bus; one that draws
    // on a display cannot start without one, and the attempt only costs time.
    if (!name_has_owner(bus, kServerName) && !g_getenv("DISPLAY") && !g_getenv("WAYLAND_DISPLAY")) {
        logger->info("No desktop notifications: no notification server and no display to start one on");
        return std::make_unique<NoopNotifier>();
    }
    // libnotify's initialisation is global to the process, so a second open skips it.
    if (!notify_is_initted() && !notify_init("Revlane")) {
        logger->info("No desktop notifications: libnotify could not start");
        return std::make_unique<NoopNotifier>();
    }
    g_autofree char* name = nullptr;
    g_autofree char* vendor = nullptr;
    g_autofree char* version = nullptr;
    g_autofree char* spec_version = nullptr;
    // This call needs a real answer from the server, so it also catches a name that the bus could
    // not start.
    if (!notify_get_server_info(&name, &vendor, &version, &spec_version)) {
        logger->info("No desktop notifications: no notification server on the session bus");
        return std::make_unique<NoopNotifier>();
    }
    logger->debug("Notification server: {} {} ({})", name ? name : "", version ? version : "", vendor ? vendor : "");
    return std::unique_ptr<Notifier>(new LibnotifyNotifier(std::make_shared<Impl>(application_id, main_thread)));
}

// Runs the shutdown on the main thread, where the state is used. Clearing `shown` drops the
// references to notifications still on screen, and setting `closed` makes a send that is already
// queued report an error through its `done`.
LibnotifyNotifier::~LibnotifyNotifier() {
    auto impl = m_impl;
    // Pending posts hold the state; from here on they show nothing and call no handler.
    m_impl->main_thread.invoke([impl] {
        impl->closed = true;
        impl->handler = nullptr;
        impl->shown.clear();
    });
}

expected<void, std::string> LibnotifyNotifier::register_categories(std::vector<NotificationCategory> categories,
                                                                   NotificationHandler handler) {
    // All categories are checked before any is stored, so a refused call leaves the earlier
    // registration and handler as they were. The identifier "default" is reserved because
    // on_action recognises a click on the notification by it.
    for (const auto& category : categories) {
        if (category.identifier.empty()) return unexpected(std::string("a category needs an identifier"));
        for (const auto& action : category.actions)
            if (action.identifier.empty() || action.identifier == kDefaultAction)
                return unexpected("invalid action identifier \"" + action.identifier + "\"");
    }
    auto impl = m_impl;
    // The lambda borrows this function's arguments by reference, so it has to finish before the
    // function returns; that is why it is invoked and not posted.
    m_impl->main_thread.invoke([&] {
        // Registering an identifier again replaces its actions, and the last one wins within a
        // list. Categories registered earlier under other identifiers stay.
        for (auto& category : categories) impl->categories[category.identifier] = std::move(category.actions);
        impl->handler = std::move(handler);
    });
    return {};
}

void LibnotifyNotifier::send(NotificationRequest request, NotificationSent done) {
    // Capturing the shared Impl rather than `this` lets the post outlive the notifier.
    m_impl->main_thread.post([impl = m_impl, request = std::move(request), done = std::move(done)] {
        impl->show(request, done);
    });
}

void LibnotifyNotifier::ask_permissions(NotificationSent done) {
    m_impl->main_thread.post([impl = m_impl, done = std::move(done)]() mutable { impl->ask(std::move(done)); });
}

}  // namespace revlane
