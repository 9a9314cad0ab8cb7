/*
 * Sends desktop notifications over the session bus and turns the server's signals into the user's
 * answers. Public calls move to the main thread and work on a shared Impl, where a request may
 * wait for the bus, then for the server's capabilities, then for the reply that gives the
 * notification its id. That id links later signals to the request's user_info. Each change of the
 * server's owner raises a generation number, so that an earlier server's answer is not taken for
 * the current one's. Having no bus or no server counts as success with nothing shown; other
 * failures reach the caller as text.
 */
#include "platform/freedesktop_notifier.hpp"

#include <gio/gio.h>

#include <map>
#include <optional>

#include "platform/gobject_ptr.hpp"
#include "revlane/base/log.hpp"

namespace revlane {
namespace {

constexpr const char* kServerName = "org.freedesktop.Notifications";
constexpr const char* kServerPath = "/org/freedesktop/Notifications";
constexpr const char* kApplicationName = "Revlane";
// register_categories refuses this identifier for a category's action, so acted_on can tell a
// click on the notification itself from a button by this value alone.
constexpr const char* kDefaultAction = "default";
// NotificationClosed reason 2: the user dismissed the notification.
constexpr guint32 kClosedByUser = 2;
constexpr const char* kShutDown = "the notification service is shut down";

// Works on a copy because stripping the remote prefix edits the error in place, and the callers'
// error is const. A null error gives `fallback`, so callers need not check first.
std::string error_text(const GError* error, const char* fallback) {
    if (!error) return fallback;
    // "GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: The name ..." reads as its message.
    g_autoptr(GError) copy = g_error_copy(error);
    g_dbus_error_strip_remote_error(copy);
    return copy->message;
}

// The bus's answer when no server owns the name and none could be started for it.
bool no_server(const GError* error) {
    if (!error) return false;
    if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER))
        return true;
    // Failed activations have several names, such as org.freedesktop.DBus.Error.Spawn.ChildExited,
    // so the prefix is matched. A cancelled call has no remote name and gives false: it is a
    // failure to report, not a missing server.
    g_autofree gchar* name = g_dbus_error_get_remote_error(error);
    return name && g_str_has_prefix(name, "org.freedesktop.DBus.Error.Spawn.");
}

bool has_display() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = g_getenv(variable); value && *value) return true;
    return false;
}

using Reply = std::function<void(GVariant* reply, const GError* error)>;

// One asynchronous call to the notification server; `on_reply` runs on the calling
// thread's main context, with the reply or the error (a cancelled call's included).
void call_server(GDBusConnection* bus, const char* method, GVariant* parameters, const GVariantType* reply_type,
                 GDBusCallFlags flags, GCancellable* cancellable, Reply on_reply) {
    // GIO takes a plain function pointer, so `on_reply` travels on the heap as user data; the
    // callback runs once per call, also after a failure or cancellation, and frees it there. The
    // reply and error are released when the callback ends, so `on_reply` must copy what it keeps.
    // A reply that does not fit `reply_type` arrives as an error, so readers can unpack without
    // checking the type again.
    g_dbus_connection_call(
        bus, kServerName, kServerPath, kServerName, method, parameters, reply_type, flags, -1, cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Reply> on_reply(static_cast<Reply*>(data));
            g_autoptr(GError) error = nullptr;
            g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            (*on_reply)(reply, error);
        },
        new Reply(std::move(on_reply)));
}

}  // namespace

// Lives on the main thread, where every call is made and every answer arrives; D-Bus
// callbacks hold it weakly, so that an answer that comes after the notifier is gone
// finds nothing to call.
struct FreedesktopNotifier::Impl : std::enable_shared_from_this<Impl> {
    // Leaves Connecting once, in on_bus, and then stays as it is: a missing session bus is not
    // tried again.
    enum class Bus { Connecting, Connected, Missing };
    struct Capabilities {
        bool body_markup = false;
    };
    struct Failure {
        std::string text;
        bool no_server = false;  // nothing to show notifications: they are dropped, as by the no-op notifier
    };
    using CapabilitiesKnown = std::function<void(const expected<Capabilities, Failure>&)>;
    struct Shown {
        std::map<std::string, std::string> user_info;
        bool acted = false;
    };
    using Weak = std::weak_ptr<Impl>;

    Impl(std::string application_id, MainThread& main_thread)
        : application_id(std::move(application_id)), main_thread(main_thread), cancellable(g_cancellable_new()) {}

    // Kept out of the constructor because weak_from_this gives an empty pointer until a shared_ptr
    // owns the object; open calls it right after make_shared.
    void start() {
        g_bus_get(G_BUS_TYPE_SESSION, cancellable.get(), &Impl::on_bus, new Weak(weak_from_this()));
    }

    static void on_bus(GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Weak> weak(static_cast<Weak*>(data));
        g_autoptr(GError) error = nullptr;
        GObjectPtr<GDBusConnection> connection(g_bus_get_finish(result, &error));
        auto impl = weak->lock();
        if (!impl || impl->closed) return;
        if (connection) {
            impl->bus = std::move(connection);
            impl->bus_state = Bus::Connected;
            impl->follow_server();
        } else {
            log::get(log::notification)->info("No desktop notifications: {}", error_text(error, "no session bus"));
            impl->bus_state = Bus::Missing;
        }
        // The state is settled before the queued tasks run, since each calls show or ask again and
        // would queue itself anew under Connecting. Emptying the list also releases the shared_ptr
        // to this Impl that each task holds, a cycle that would otherwise keep it alive.
        for (auto& task : std::exchange(impl->waiting_for_bus, {})) task();
    }

    // The server's name is watched rather than probed: its arrival, departure or
    // replacement is learnt without waiting on it.
    void follow_server() {
        // The watch and the subscription each own a separate Weak, freed by GIO when they end;
        // their callbacks only borrow it. on_bus differs: it runs once and deletes its own.
        const auto free_weak = [](gpointer data) { delete static_cast<Weak*>(data); };
        watch_id = g_bus_watch_name_on_connection(bus.get(), kServerName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                  &Impl::on_server_appeared, &Impl::on_server_vanished,
                                                  new Weak(weak_from_this()), free_weak);
        // Signals are matched against the server's unique name here: matching a
        // well-known sender is left to the bus by some GLib versions, and to none by others.
        signal_id = g_dbus_connection_signal_subscribe(bus.get(), nullptr, kServerName, nullptr, kServerPath,
                                                       nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &Impl::on_signal,
                                                       new Weak(weak_from_this()), free_weak);
    }

    static void on_server_appeared(GDBusConnection*, const gchar*, const gchar* owner, gpointer data) {
        auto impl = static_cast<Weak*>(data)->lock();
        if (!impl || impl->closed) return;
        log::get(log::notification)->info("Notification server on the session bus: {}", owner);
        impl->server_changed(owner);
        // Learnt now, so that the first notification does not wait for it.
        impl->with_capabilities([](const auto&) {});
    }

    static void on_server_vanished(GDBusConnection*, const gchar*, gpointer data) {
        auto impl = static_cast<Weak*>(data)->lock();
        if (!impl || impl->closed) return;
        // The watcher also reports a missing owner at the start, before any server was seen. An
        // empty server_owner tells that case from a departure, so it is read before server_changed
        // clears it.
        log::get(log::notification)
            ->info("No desktop notifications: {}", impl->server_owner.empty()
                                                       ? "no notification server on the session bus yet"
                                                       : "the notification server left the session bus");
        impl->server_changed("");
    }

    // Runs for arrivals and departures alike, so replacing a server may raise the generation by
    // two; callers compare it for equality only.
    void server_changed(std::string owner) {
        server_owner = std::move(owner);
        ++server_generation;
        capabilities.reset();
        // Its notifications went with it, and a new server numbers its own from the start.
        shown.clear();
    }

    // Without a display a server that draws on one cannot be started on demand, and
    // the attempt only costs time.
    GDBusCallFlags call_flags() const {
        return server_owner.empty() && !has_display() ? G_DBUS_CALL_FLAGS_NO_AUTO_START : G_DBUS_CALL_FLAGS_NONE;
    }

    static Capabilities read_capabilities(GVariant* reply) {
        Capabilities read;
        // The names point into `reply` and only the array is freed, so no pointer to them may be
        // kept.
        g_autofree const gchar** names = nullptr;
        g_variant_get(reply, "(^a&s)", &names);
        for (auto name = names; name && *name; ++name)
            if (std::string_view(*name) == "body-markup") read.body_markup = true;
        return read;
    }

    // `known` gets the current server's capabilities, asked for once per server.
    void with_capabilities(CapabilitiesKnown known) {
        // A cached answer is passed on at once; otherwise `known` queues behind a single
        // GetCapabilities call. With three requests waiting, one question goes out and its answer
        // serves all three. A failure is passed on but not cached, so the next request asks again.
        if (capabilities) return known(*capabilities);
        waiting_for_capabilities.push_back(std::move(known));
        if (asking_capabilities) return;
        asking_capabilities = true;
        call_server(bus.get(), "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"), call_flags(), cancellable.get(),
                    [weak = weak_from_this(), generation = server_generation](GVariant* reply, const GError* error) {
                        auto impl = weak.lock();
                        if (!impl || impl->closed) return;
                        impl->asking_capabilities = false;
                        // Taken out before the loop, because a callback may call back in and add
                        // to the member list.
                        auto waiting = std::exchange(impl->waiting_for_capabilities, {});
                        // A server started by this very question can raise the generation before
                        // its reply arrives. Unless the capabilities were learnt meanwhile, the
                        // first waiter then sends the question again and the others queue behind
                        // it.
                        if (generation != impl->server_generation) {
                            // The answer is the previous server's: the new one is asked.
                            for (auto& known : waiting) impl->with_capabilities(std::move(known));
                            return;
                        }
                        expected<Capabilities, Failure> answer = unexpected(
                            Failure{error_text(error, "no notification server"), no_server(error)});
                        if (reply) {
                            impl->capabilities = read_capabilities(reply);
                            answer = *impl->capabilities;
                        }
                        for (auto& known : waiting) known(answer);
                    });
    }

    // While the bus is connecting, the request queues a call to this same method, with a
    // shared_ptr so that it can still be answered at shutdown. Once connected, only a weak pointer
    // is held, so a slow server does not keep the Impl alive.
    void show(NotificationRequest request, NotificationSent done) {
        if (closed) return done(unexpected(std::string(kShutDown)));
        if (bus_state == Bus::Connecting) {
            waiting_for_bus.push_back([self = shared_from_this(), request, done] { self->show(request, done); });
            return;
        }
        // No session bus: nothing can be shown, and nothing is wrong with the request.
        if (bus_state == Bus::Missing) return done({});
        with_capabilities([weak = weak_from_this(), request = std::move(request),
                           done = std::move(done)](const expected<Capabilities, Failure>& known) {
            if (!known && known.error().no_server) return dropped(known.error().text, done);
            if (!known) return done(unexpected(known.error().text));
            auto impl = weak.lock();
            if (!impl || impl->closed) return done(unexpected(std::string(kShutDown)));
            impl->notify(request, *known, done);
        });
    }

    static void dropped(const std::string& why, const NotificationSent& done) {
        log::get(log::notification)->debug("Notification not shown: {}", why);
        done({});
    }

    void notify(const NotificationRequest& request, const Capabilities& server, const NotificationSent& done) {
        std::string body = request.subtitle ? *request.subtitle + "\n" + request.body : request.body;
        // A server that reads markup in the body would take a title's "<" or "&" for
        // markup: it would drop text, or show a link the title's author planted.
        if (server.body_markup) {
            // The joined text is escaped, so the subtitle is covered too: "Q&A" goes out as
            // "Q&amp;A". A server without body-markup must get the raw text, or the user would
            // read the entity.
            g_autofree gchar* escaped = g_markup_escape_text(body.c_str(), -1);
            body = escaped;
        }
        GVariantBuilder actions;
        g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
        // The protocol takes actions as one flat list, identifier then title, so the two must be
        // added together. A category with the action "reply" titled "Reply" gives default, Open,
        // reply, Reply.
        const auto add_action = [&](const std::string& identifier, const std::string& title) {
            g_variant_builder_add(&actions, "s", identifier.c_str());
            g_variant_builder_add(&actions, "s", title.c_str());
        };
        // A click on the notification itself is its default action.
        add_action(kDefaultAction, "Open");
        GVariantBuilder hints;
        g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(application_id.c_str()));
        if (request.category_identifier) {
            g_variant_builder_add(&hints, "{sv}", "category",
                                  g_variant_new_string(request.category_identifier->c_str()));
            if (auto category = categories.find(*request.category_identifier); category != categories.end())
                for (const auto& action : category->second) add_action(action.identifier, action.title);
        }
        // g_variant_new consumes both builders, and the D-Bus call takes over the floating result,
        // so nothing is freed here. The 0 replaces no earlier notification, and -1 leaves the time
        // on screen to the server.
        GVariant* parameters = g_variant_new("(susssasa{sv}i)", kApplicationName, 0u, "", request.title.c_str(),
                                             body.c_str(), &actions, &hints, -1);
        call_server(bus.get(), "Notify", parameters, G_VARIANT_TYPE("(u)"), call_flags(), cancellable.get(),
                    [weak = weak_from_this(), generation = server_generation, user_info = request.user_info,
                     done](GVariant* reply, const GError* error) {
                        if (no_server(error)) return dropped(error_text(error, "no notification server"), done);
                        if (!reply) return done(unexpected(error_text(error, "not shown")));
                        // An id means something only to the server that issued it. If the server
                        // changed since the call, the new one may use the same number for another
                        // notification, so the id is not recorded, though `done` still reports
                        // success.
                        guint32 id = 0;
                        g_variant_get(reply, "(u)", &id);
                        // Its answers are the user's from here on.
                        if (auto impl = weak.lock(); impl && !impl->closed && generation == impl->server_generation)
                            impl->shown[id] = Shown{user_info};
                        done({});
                    });
    }

    static void on_signal(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* signal,
                          GVariant* parameters, gpointer data) {
        auto impl = static_cast<Weak*>(data)->lock();
        // Another program on the bus cannot answer for the user.
        if (!impl || impl->closed || !sender || impl->server_owner != sender) return;
        const std::string_view name(signal);
        // The type is checked before unpacking because g_variant_get needs a matching format and
        // the sender decides what a signal carries. `action` points into `parameters` and is valid
        // during this call only; acted_on copies it.
        if (name == "ActionInvoked" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
            guint32 id = 0;
            const gchar* action = nullptr;
            g_variant_get(parameters, "(u&s)", &id, &action);
            impl->acted_on(id, action);
        } else if (name == "NotificationClosed" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
            guint32 id = 0;
            guint32 reason = 0;
            g_variant_get(parameters, "(uu)", &id, &reason);
            impl->closed_by_server(id, reason);
        }
    }

    // An unknown id is ignored, as the server also signals about other programs' notifications.
    // The entry stays after an action, so that the closing that follows finds `acted` set: a
    // default click on id 7 gives one Default response, and NotificationClosed(7, 2) then erases
    // the entry without a Dismissed one.
    void acted_on(guint32 id, std::string_view action) {
        auto it = shown.find(id);
        if (it == shown.end()) return;
        it->second.acted = true;
        NotificationResponse response;
        if (action == kDefaultAction) {
            response.kind = NotificationResponse::Kind::Default;
        } else {
            response.kind = NotificationResponse::Kind::Custom;
            response.action_identifier = action;
        }
        response.user_info = it->second.user_info;
        deliver(response);
    }

    void closed_by_server(guint32 id, guint32 reason) {
        auto it = shown.find(id);
        if (it == shown.end()) return;
        // Moved out before the erase destroys the entry, since its user_info is still needed for
        // the response.
        const Shown gone = std::move(it->second);
        shown.erase(it);
        if (gone.acted || reason != kClosedByUser) return;
        NotificationResponse response;
        response.kind = NotificationResponse::Kind::Dismissed;
        response.user_info = gone.user_info;
        deliver(response);
    }

    void deliver(const NotificationResponse& response) {
        // Runs a copy, because the handler may register another one or destroy the notifier, which
        // would replace or clear the member while it is still running.
        NotificationHandler copy = handler;
        if (copy) copy(response);
    }

    // Whether a server that answers refuses notifications.
    void ask(NotificationSent done) {
        if (closed) return done(unexpected(std::string(kShutDown)));
        if (bus_state == Bus::Connecting) {
            waiting_for_bus.push_back([self = shared_from_this(), done] { self->ask(done); });
            return;
        }
        if (bus_state == Bus::Missing) return done({});
        // Asks the server even when its capabilities are cached, as the cache does not tell
        // whether it still answers. The reply refreshes the cache if the server is the same.
        call_server(bus.get(), "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"), call_flags(), cancellable.get(),
                    [weak = weak_from_this(), generation = server_generation, done](GVariant* reply,
                                                                                    const GError* error) {
                        // No server to ask is no refusal: there is just nothing to show notifications.
                        if (no_server(error)) return done({});
                        if (!reply) return done(unexpected(error_text(error, "no notification server")));
                        if (auto impl = weak.lock(); impl && !impl->closed && generation == impl->server_generation)
                            impl->capabilities = read_capabilities(reply);
                        done({});
                    });
    }

    // Every waiting caller gets its answer now; later answers find nothing.
    void close() {
        // Set first, so that the queued tasks run below re-enter show and ask and answer with the
        // shut-down text instead of queueing again.
        closed = true;
        handler = nullptr;
        shown.clear();
        if (watch_id) g_bus_unwatch_name(watch_id);
        if (signal_id) g_dbus_connection_signal_unsubscribe(bus.get(), signal_id);
        watch_id = signal_id = 0;
        // Calls in flight end later with a cancellation error, which the callbacks of notify and
        // ask pass to their `done`. The callback in with_capabilities finds the Impl closed or
        // gone and returns, so its waiters have to be answered below.
        g_cancellable_cancel(cancellable.get());
        for (auto& task : std::exchange(waiting_for_bus, {})) task();
        const expected<Capabilities, Failure> shut_down = unexpected(Failure{kShutDown});
        for (auto& known : std::exchange(waiting_for_capabilities, {})) known(shut_down);
    }

    const std::string application_id;
    MainThread& main_thread;
    GObjectPtr<GCancellable> cancellable;
    Bus bus_state = Bus::Connecting;
    GObjectPtr<GDBusConnection> bus;
    std::vector<std::function<void()>> waiting_for_bus;  // what came before the session bus was known
    guint watch_id = 0;
    guint signal_id = 0;
    std::string server_owner;  // the unique name of the server, empty while there is none
    unsigned server_generation = 0;
    std::optional<Capabilities> capabilities;
    // True while a question from with_capabilities is in flight; the one sent by ask does not set
    // it.
    bool asking_capabilities = false;
    std::vector<CapabilitiesKnown> waiting_for_capabilities;
    std::map<std::string, std::vector<NotificationAction>> categories;
    NotificationHandler handler;
    std::map<guint32, Shown> shown;
    bool closed = false;
};

std::unique_ptr<Notifier> FreedesktopNotifier::open(const std::string& application_id, MainThread& main_thread) {
    auto impl = std::make_shared<Impl>(application_id, main_thread);
    impl->start();
    return std::unique_ptr<Notifier>(new FreedesktopNotifier(std::move(impl)));
}

FreedesktopNotifier::~FreedesktopNotifier() {
    // Tasks already posted hold their own shared_ptr, so the Impl may outlive the notifier; once
    // closed, it answers them with the shut-down text. The MainThread is held by reference and
    // must outlive the notifier.
    m_impl->main_thread.invoke([impl = m_impl] { impl->close(); });
}

expected<void, std::string> FreedesktopNotifier::register_categories(std::vector<NotificationCategory> categories,
                                                                     NotificationHandler handler) {
    // The whole list is checked before anything is stored, so a refused one leaves the earlier
    // categories and handler in place.
    for (const auto& category : categories) {
        if (category.identifier.empty()) return unexpected(std::string("a category needs an identifier"));
        for (const auto& action : category.actions)
            if (action.identifier.empty() || action.identifier == kDefaultAction)
                return unexpected("invalid action identifier \"" + action.identifier + "\"");
    }
    auto impl = m_impl;
    // The lambda uses locals by reference, so it must have finished when invoke returns.
    // Categories are merged: one with a known identifier is replaced, the last winning within a
    // list, and the others stay. The handler is replaced each time.
    m_impl->main_thread.invoke([&] {
        for (auto& category : categories) impl->categories[category.identifier] = std::move(category.actions);
        impl->handler = std::move(handler);
    });
    return {};
}

void FreedesktopNotifier::send(NotificationRequest request, NotificationSent done) {
    m_impl->main_thread.post([impl = m_impl, request = std::move(request), done = std::move(done)]() mutable {
        impl->show(std::move(request), std::move(done));
    });
}

void FreedesktopNotifier::ask_permissions(NotificationSent done) {
    m_impl->main_thread.post([impl = m_impl, done = std::move(done)]() mutable { impl->ask(std::move(done)); });
}

}  // namespace revlane
