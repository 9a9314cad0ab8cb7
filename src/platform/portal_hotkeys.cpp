/*
 * Registers one global shortcut through the desktop portal and reports its presses and releases to
 * the installed handler. A registration runs as a chain of asynchronous steps: open a session,
 * bind the shortcut in it, where needed move the key in kglobalaccel, then answer the caller.
 * m_generation ties these steps together: it grows when a shortcut is registered, dropped or
 * fails, and an answer that carries an older number is not applied. A shared `alive` flag guards
 * late callbacks against a destroyed object. install has to come before register_shortcut.
 */
#include "platform/portal_hotkeys.hpp"

#include <algorithm>
#include <utility>

#include "platform/kde_shortcut_keys.hpp"
#include "revlane/base/log.hpp"

namespace revlane {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
// The same id is sent when binding, looked for in the portal's answer and in its signals, and used
// as the action name in kglobalaccel, so these must stay equal.
constexpr const char* kShortcutId = "show";
// Doubles as a marker: on_session_created compares the error text with it to tell a user's refusal
// from a portal that does not work.
constexpr const char* kCancelled = "cancelled by the user";
constexpr const char* kShortcutDescription = "Show Revlane";

void log_refusal(const std::string& what) { log::get(log::window)->error("Hotkey -> {}", what); }

}  // namespace

// One portal request: its Response signal and the method call that starts it. Either
// settles it, whichever comes first with an outcome; the other is then ignored.
struct PortalHotkeys::Pending {
    PortalHotkeys* self;
    std::weak_ptr<bool> alive;  // `self` is only used while this holds
    // Not referenced here. It is the owner's connection, so it may be used only after `alive` has
    // been checked.
    GDBusConnection* bus;
    std::string method;
    std::string request_path;
    // Filled in after construction, because subscribing already needs the Pending to pass along.
    guint subscription = 0;
    Response on_response;
    bool settled = false;
};

// Takes its own reference on the bus, which the destructor gives back.
PortalHotkeys::PortalHotkeys(GDBusConnection* bus, PortalUnusable on_unusable)
    : m_bus(G_DBUS_CONNECTION(g_object_ref(bus))), m_on_unusable(std::move(on_unusable)) {}

PortalHotkeys::~PortalHotkeys() {
    *m_alive = false;
    // The session is closed and the signals unsubscribed while the bus reference is still held.
    // The flag is lowered first, so callbacks that still arrive leave this object alone.
    close_session();
    if (m_signal_subscription) g_dbus_connection_signal_unsubscribe(m_bus, m_signal_subscription);
    for (guint id : m_response_subscriptions) g_dbus_connection_signal_unsubscribe(m_bus, id);
    g_object_unref(m_bus);
}

// Blocks for up to two seconds while reading the interface's version property. The number itself
// is not examined: any reply means the portal implements global shortcuts, though it may still
// fail to open a session, which give_up handles.
bool PortalHotkeys::available(GDBusConnection* bus) {
    if (!bus) return false;
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) version = g_dbus_connection_call_sync(
        bus, kPortalName, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", kShortcutsInterface, "version"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 2000,
        nullptr, &error);
    return version != nullptr;
}

// Writes the modifiers in a fixed order in front of the keysym, so ctrl and shift with "g" gives
// "SHIFT+CTRL+g".
std::string PortalHotkeys::trigger(const Shortcut& shortcut) {
    std::string out;
    if (shortcut.modifiers() & kShift) out += "SHIFT+";
    if (shortcut.modifiers() & kCtrl) out += "CTRL+";
    if (shortcut.modifiers() & kAlt) out += "ALT+";
    if (shortcut.modifiers() & kCmd) out += "LOGO+";
    return out + std::string(shortcut.keysym());
}

// Subscribes once, so a second install just replaces the handler. The signal name is left null,
// and on_signal sorts out presses and releases.
expected<void, std::string> PortalHotkeys::install(HotkeyHandler handler) {
    m_handler = std::move(handler);
    if (!m_signal_subscription)
        m_signal_subscription = g_dbus_connection_signal_subscribe(
            m_bus, kPortalName, kShortcutsInterface, nullptr, kPortalPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            &PortalHotkeys::on_signal, this, nullptr);
    m_installed = true;
    return {};
}

// Replaces whatever was registered before. The old session is closed, the new shortcut stored and
// the generation raised before a session is opened, because open_session reads both. `done` is
// answered later through finish, or handed on by give_up.
void PortalHotkeys::register_shortcut(const Shortcut& shortcut, ShortcutRegistered done) {
    if (!m_installed) return done(unexpected(std::string("the global shortcut handler is not installed")));
    close_session();
    m_shortcut = shortcut;
    // An earlier registration still waiting for the desktop is replaced unanswered.
    m_registering = std::move(done);
    ++m_generation;
    // A session still being opened has the handle the next one needs: its answer
    // closes it and asks again.
    if (!m_opening) open_session();
}

namespace {

// The one shortcut, as both CreateSession and BindShortcuts take it.
GVariant* shortcut_list(const std::string& trigger) {
    // The inner builder is consumed when it is added to the outer one. The result is a floating
    // reference, which the container the caller puts it in takes over.
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&properties, "{sv}", "description", g_variant_new_string(kShortcutDescription));
    g_variant_builder_add(&properties, "{sv}", "preferred_trigger", g_variant_new_string(trigger.c_str()));
    GVariantBuilder shortcuts;
    g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
    g_variant_builder_add(&shortcuts, "(sa{sv})", kShortcutId, &properties);
    return g_variant_builder_end(&shortcuts);
}

}  // namespace

// Needs m_shortcut to be set. The session token is a constant, so successive sessions ask for the
// same handle; m_opening keeps a second request from starting while one is under way.
void PortalHotkeys::open_session() {
    m_opening = true;
    const unsigned generation = m_generation;
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(kSessionToken));
    g_variant_builder_add(&options, "{sv}", "shortcuts", shortcut_list(trigger(*m_shortcut)));
    call(kShortcutsInterface, "CreateSession", kPortalPath, g_variant_new("(a{sv})", &options),
         [this, generation](expected<GVariant*, std::string> results) {
             on_session_created(generation, std::move(results));
         });
}

// Continues once CreateSession has an outcome. The results are borrowed for the duration of this
// call, and `session` points into them, so the handle is copied into m_session before binding.
void PortalHotkeys::on_session_created(unsigned generation, expected<GVariant*, std::string> results) {
    m_opening = false;
    const char* session = nullptr;
    if (results) g_variant_lookup(*results, "session_handle", "&s", &session);
    if (generation != m_generation) {
        // Replaced or unregistered meanwhile: this session is not wanted any more, and
        // the registration that replaced it waited for its handle to be free.
        if (session)
            g_dbus_connection_call(m_bus, kPortalName, session, "org.freedesktop.portal.Session", "Close", nullptr,
                                   nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
        // After an unregister there is no shortcut and the chain ends here. After a replacement
        // this starts over with the newest shortcut, however many came in between.
        if (m_shortcut) open_session();
        return;
    }
    if (!session) {
        const std::string why = results ? "no session handle" : results.error();
        // A portal that never opened a session and did not ask the user is not usable here.
        if (!m_opened_once && why != kCancelled && m_on_unusable) return give_up(why);
        return finish(unexpected("the desktop portal did not open a global shortcut session" +
                                 (results ? std::string() : " (" + results.error() + ")")));
    }
    m_opened_once = true;
    m_session = session;
    bind(generation);
}

// Asks the portal to bind the shortcut in the open session. The shortcut's text is captured now,
// so an error names the one that was requested.
void PortalHotkeys::bind(unsigned generation) {
    const std::string wanted = m_shortcut->text();
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    call(kShortcutsInterface, "BindShortcuts", kPortalPath,
         g_variant_new("(o@a(sa{sv})sa{sv})", m_session.c_str(), shortcut_list(trigger(*m_shortcut)), "", &options),
         [this, generation, wanted](expected<GVariant*, std::string> bound) {
             // A newer registration or an unregister has taken over, and this answer must not
             // settle it.
             if (generation != m_generation) return;
             if (!bound) return finish(unexpected("the desktop did not bind " + wanted + " (" + bound.error() + ")"));
             // The answer lists the shortcuts now bound, with the trigger the desktop chose.
             g_autoptr(GVariant) listed = g_variant_lookup_value(*bound, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
             bool found = false;
             if (listed) {
                 GVariantIter iter;
                 g_variant_iter_init(&iter, listed);
                 const char* id = nullptr;
                 GVariant* properties = nullptr;
                 // `id` points into the listing, while `properties` is a new reference on each
                 // round and has to be released.
                 while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
                     found = found || std::string_view(id) == kShortcutId;
                     g_variant_unref(properties);
                 }
             }
             if (!found) return finish(unexpected("the desktop did not bind " + wanted));
             // m_bound is the last shortcut bound in this process and survives closing a session.
             // On the first registration, or when the same shortcut returns, the portal's answer
             // is enough; a different one may have left the desktop on the old key.
             if (m_bound && !(*m_bound == *m_shortcut)) return move_desktop_key(generation);
             finish_bound();
         });
}

// The success end of the chain, reached from bind or after the key was moved. Recording m_bound
// here lets the next registration notice a change.
void PortalHotkeys::finish_bound() {
    log::get(log::window)->debug("Hotkey -> the desktop bound the global shortcut {}", m_shortcut->text());
    m_bound = m_shortcut;
    finish({});
}

namespace {

// The shortcut as kglobalaccel names it: component, action, and their names shown to
// people. The portal names the component after the session's handle token.
GVariant* global_accel_action() {
    // The session token serves as both the component's name and its shown name. The strings are
    // copied into the variant, so the local array may go out of scope.
    const char* component = PortalHotkeys::kSessionToken;
    const char* parts[] = {component, kShortcutId, component, kShortcutDescription};
    return g_variant_new_strv(parts, 4);
}

// Looks for a Qt key code in an array of 32-bit integers, for example 0x10000047 for cmd+G. A
// missing or empty array holds nothing.
bool holds(GVariant* keys, int code) {
    if (!keys) return false;
    gsize count = 0;
    const auto* codes = static_cast<const gint32*>(g_variant_get_fixed_array(keys, &count, sizeof(gint32)));
    return std::find(codes, codes + count, code) != codes + count;
}

}  // namespace

// Plasma keeps the key it stored the first time for the portal's shortcut and takes no
// later preferred trigger: a shortcut changed in this process is set in kglobalaccel,
// then read back from it (it keeps a key another shortcut holds for that one). Where
// there is no kglobalaccel, or it does not hold the portal's shortcut, the portal's
// own answer stands.
void PortalHotkeys::move_desktop_key(unsigned generation) {
    const std::string wanted = m_shortcut->text();
    // A key without a Qt code cannot be written to kglobalaccel, so the change is reported as
    // refused rather than leaving the old key active under the new name.
    const auto code = qt_key_code(*m_shortcut);
    if (!code) return finish(unexpected("the desktop did not bind " + wanted));
    auto bound = [this] { finish_bound(); };
    auto refused = [this, wanted] { finish(unexpected("the desktop did not bind " + wanted)); };
    call_global_accel(
        generation, "shortcut", g_variant_new("(@as)", global_accel_action()),
        [=, this](GVariant* before, const GError* error) {
            g_autoptr(GVariant) keys = before ? g_variant_get_child_value(before, 0) : nullptr;
            // Ends as success when kglobalaccel does not answer, lists no keys for the action, or
            // already has the wanted one. Only an action that holds other keys is moved.
            if (error || !keys || g_variant_n_children(keys) == 0 || holds(keys, *code)) return bound();
            log::get(log::window)->info("Hotkey -> moving the desktop's key for Revlane to {}", wanted);
            call_global_accel(
                generation, "setForeignShortcut",
                g_variant_new("(@as@ai)", global_accel_action(),
                              g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, &*code, 1, sizeof(gint32))),
                [=, this](GVariant*, const GError* set_error) {
                    // An error here refuses the shortcut, unlike in the first query, because by
                    // now the desktop is known to hold a different key.
                    if (set_error) return refused();
                    call_global_accel(generation, "shortcut", g_variant_new("(@as)", global_accel_action()),
                                      [=](GVariant* after, const GError*) {
                                          // Success of the set call is not taken as proof: the key
                                          // has to appear in the list read back. A failed read
                                          // gives no list and so also counts as refused.
                                          g_autoptr(GVariant) now = after ? g_variant_get_child_value(after, 0) : nullptr;
                                          holds(now, *code) ? bound() : refused();
                                      });
                });
        });
}

// Sends one call to kglobalaccel and passes the reply or the error to `answer`, both borrowed for
// that call. If the object is gone or the generation has moved on, `answer` is dropped without
// being run.
void PortalHotkeys::call_global_accel(unsigned generation, const char* method, GVariant* parameters,
                                      AccelAnswer answer) {
    struct Call {
        std::weak_ptr<bool> alive;
        PortalHotkeys* self;
        unsigned generation;
        AccelAnswer answer;
    };
    // NO_AUTO_START makes the call fail on a desktop without a running kglobalaccel instead of
    // launching one.
    g_dbus_connection_call(
        m_bus, "org.kde.kglobalaccel", "/kglobalaccel", "org.kde.KGlobalAccel", method, parameters, nullptr,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Call> call(static_cast<Call*>(data));
            g_autoptr(GError) error = nullptr;
            g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            auto alive = call->alive.lock();
            // The flag is tested before `self` is touched; the order of the conditions matters.
            if (!alive || !*alive || call->generation != call->self->m_generation) return;
            if (error) log::get(log::window)->debug("Hotkey -> kglobalaccel: {}", error->message);
            call->answer(reply, error);
        },
        new Call{m_alive, this, generation, std::move(answer)});
}

// Hands the shortcut and its waiting callback to the owner so that another mechanism can take
// over. The shortcut is copied before it is reset, and the generation is raised so that nothing
// still in flight is applied. Emptying m_on_unusable means the handover happens at most once.
void PortalHotkeys::give_up(const std::string& why) {
    log::get(log::window)->warn("Hotkey -> the desktop portal offers global shortcuts but opens no session ({})",
                                why);
    const Shortcut shortcut = *m_shortcut;
    m_shortcut.reset();
    ++m_generation;
    struct Handover {
        std::weak_ptr<bool> alive;
        PortalUnusable on_unusable;
        Shortcut shortcut;
        ShortcutRegistered done;
    };
    // The owner destroys this object in its callback: it runs from the main loop, with
    // everything it needs copied out.
    auto* handover = new Handover{m_alive, std::exchange(m_on_unusable, nullptr), shortcut,
                                  std::exchange(m_registering, nullptr)};
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* handover = static_cast<Handover*>(data);
            // Locking keeps the flag itself in memory while the callback destroys its owner. If
            // the owner went away before the idle call, the registration is dropped unanswered.
            auto alive = handover->alive.lock();
            if (alive && *alive) handover->on_unusable(handover->shortcut, std::move(handover->done));
            return G_SOURCE_REMOVE;
        },
        handover, [](gpointer data) { delete static_cast<Handover*>(data); });
}

// Ends a registration. Failure closes the session, forgets the shortcut and raises the generation,
// so late answers are ignored; success leaves all three in place for on_signal.
void PortalHotkeys::finish(expected<void, std::string> outcome) {
    if (!outcome) {
        log_refusal(outcome.error());
        close_session();
        m_shortcut.reset();
        ++m_generation;
    }
    // The callback is taken out of the member before it runs, so it may register another shortcut
    // without having its new callback overwritten or called twice.
    if (auto done = std::exchange(m_registering, nullptr)) done(std::move(outcome));
}

// A shortcut that is not the current one is left alone and counts as success. A registration still
// waiting is dropped without an answer; if its session is still being opened, the raised
// generation makes on_session_created close it.
expected<void, std::string> PortalHotkeys::unregister_shortcut(const Shortcut& shortcut) {
    if (!m_shortcut || !(*m_shortcut == shortcut)) return {};
    ++m_generation;
    close_session();
    m_shortcut.reset();
    m_registering = nullptr;
    return {};
}

// True from register_shortcut onwards, even before the desktop has answered.
bool PortalHotkeys::is_registered(const Shortcut& shortcut) const { return m_shortcut && *m_shortcut == shortcut; }

// Does nothing without a session. The Close call is sent without waiting for its result, and the
// handle is forgotten at once, so signals for the old session no longer match.
void PortalHotkeys::close_session() {
    if (m_session.empty()) return;
    g_dbus_connection_call(m_bus, kPortalName, m_session.c_str(), "org.freedesktop.portal.Session", "Close", nullptr,
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    m_session.clear();
}

// A portal method answers with a request object whose Response signal carries the
// outcome; the signal is subscribed before the call, on the path the portal will use.
void PortalHotkeys::call(const char* interface, const char* method, const char* object_path, GVariant* parameters,
                         Response on_response) {
    // The portal derives the request path from the caller's bus name and this token. For the name
    // ":1.42" the colon is skipped and the dot replaced, so the first request is expected at
    // /org/freedesktop/portal/desktop/request/1_42/revlane1.
    const std::string token = "revlane" + std::to_string(++m_token);
    std::string sender = g_dbus_connection_get_unique_name(m_bus) + 1;
    for (char& c : sender)
        if (c == '.') c = '_';
    auto pending = std::make_shared<Pending>(Pending{this, m_alive, m_bus, method,
                                                     std::string(kPortalPath) + "/request/" + sender + "/" + token, 0,
                                                     std::move(on_response)});
    pending->subscription = g_dbus_connection_signal_subscribe(
        m_bus, kPortalName, "org.freedesktop.portal.Request", "Response", pending->request_path.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
           gpointer data) {
            // A copy, so the Pending stays alive while settle removes the subscription that owns
            // `data`.
            const std::shared_ptr<Pending> pending = *static_cast<std::shared_ptr<Pending>*>(data);
            // Stays at 2 when the signal has an unexpected type, which then settles the request as
            // ended.
            guint32 code = 2;
            g_autoptr(GVariant) results = nullptr;
            if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})")))
                g_variant_get(parameters, "(u@a{sv})", &code, &results);
            // The codes of org.freedesktop.portal.Request: 0 success, 1 cancelled by the
            // user, 2 ended in another way.
            if (code == 0 && results) return settle(pending, results);
            settle(pending, unexpected(std::string(code == 1 ? kCancelled : "the desktop ended the request")));
        },
        new std::shared_ptr<Pending>(pending),
        [](gpointer data) { delete static_cast<std::shared_ptr<Pending>*>(data); });
    // Recorded so the destructor can unsubscribe requests that are still open; settle removes the
    // entry.
    m_response_subscriptions.push_back(pending->subscription);

    // The handle token is added to the method's own options, its last argument.
    g_autoptr(GVariant) owned_parameters = g_variant_ref_sink(parameters);
    const gsize count = g_variant_n_children(owned_parameters);
    std::vector<GVariant*> children;
    for (gsize i = 0; i + 1 < count; ++i) children.push_back(g_variant_get_child_value(owned_parameters, i));
    g_autoptr(GVariant) old_options = g_variant_get_child_value(owned_parameters, count - 1);
    // A GVariant cannot be changed, so the options are copied into a new dictionary with the token
    // added and the argument tuple is built again around it.
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    GVariantIter iter;
    g_variant_iter_init(&iter, old_options);
    const char* key;
    GVariant* value;
    while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
        g_variant_builder_add(&options, "{sv}", key, value);
        g_variant_unref(value);
    }
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    children.push_back(g_variant_builder_end(&options));
    GVariant* with_token = g_variant_new_tuple(children.data(), children.size());
    // The tuple holds its own references to the copied arguments, so ours are released. The last
    // child is skipped because it was floating and now belongs to the tuple.
    for (gsize i = 0; i + 1 < children.size(); ++i) g_variant_unref(children[i]);

    // A refused call never gets a Response: its error settles the request.
    g_dbus_connection_call(
        m_bus, kPortalName, object_path, interface, method, with_token, G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
        -1, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<Pending>> pending(static_cast<std::shared_ptr<Pending>*>(data));
            g_autoptr(GError) error = nullptr;
            g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            // A reply only confirms that the request exists, so nothing is settled and the
            // Response signal is awaited.
            if (!reply)
                settle(*pending,
                       unexpected("the desktop portal refused " + (*pending)->method + ": " + error->message));
        },
        new std::shared_ptr<Pending>(pending));
}

// Delivers a request's outcome exactly once, whether it came from the signal or from a failed
// call. If the owner is gone, the outcome is discarded.
void PortalHotkeys::settle(const std::shared_ptr<Pending>& pending, expected<GVariant*, std::string> results) {
    if (pending->settled) return;
    pending->settled = true;
    auto alive = pending->alive.lock();
    if (!alive || !*alive) return;  // the subscriptions went with their owner
    // Taken off the owner's list as it is unsubscribed here, so the destructor does not
    // unsubscribe the same id again.
    std::erase(pending->self->m_response_subscriptions, pending->subscription);
    g_dbus_connection_signal_unsubscribe(pending->bus, pending->subscription);
    // The answer may start the next request or end this object's interest; run it last.
    pending->on_response(std::move(results));
}

// Receives the portal's shortcut signals and forwards presses and releases of the current
// shortcut. Signals with another argument layout, session or shortcut id are ignored, and so is
// everything that arrives while no shortcut is registered.
void PortalHotkeys::on_signal(GDBusConnection*, const char*, const char*, const char*, const char* signal,
                              GVariant* parameters, gpointer data) {
    auto* self = static_cast<PortalHotkeys*>(data);
    if (!self->m_shortcut || !self->m_handler) return;
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
    const char* session = nullptr;
    const char* id = nullptr;
    g_autoptr(GVariant) options = nullptr;
    // The null skips the timestamp. `session` and `id` point into the signal's parameters and are
    // valid during this call.
    g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, nullptr, &options);
    if (self->m_session != session || std::string_view(id) != kShortcutId) return;
    // Copied because the handler may unregister or replace m_shortcut while it runs.
    const Shortcut shortcut = *self->m_shortcut;
    // A press may carry the desktop's permission to focus the window it shows.
    const char* token = nullptr;
    // `token` stays null when the desktop sends none, and the handler then gets an empty string.
    g_variant_lookup(options, "activation_token", "&s", &token);
    if (std::string_view(signal) == "Activated")
        self->m_handler(shortcut, HotkeyState::Pressed, token ? token : "");
    else if (std::string_view(signal) == "Deactivated")
        self->m_handler(shortcut, HotkeyState::Released, {});
}

}  // namespace revlane
