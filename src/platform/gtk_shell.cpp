#include "platform/gtk_shell.hpp"

// Before Xlib's headers, whose `None` macro would clash with log::Console::None.
#include "revlane/base/log.hpp"

#include <libsoup/soup.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "platform/gtk_bridge_script.hpp"
#include "platform/webkit_engine.hpp"
#include "window/palette_lifecycle.hpp"
#include "window/window_error.hpp"

namespace revlane {

struct GtkShell::PageWindow {
    GtkShell* shell = nullptr;
    WindowOptions options;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    GObjectPtr<WebKitUserContentManager> content;
    WindowEventHandler handler;
    // What the window goes through, and why it hides: the shell only performs its effects.
    PaletteLifecycle lifecycle{PaletteOptions{}};
    std::array<guint, 2> timers{};  // by PaletteTimer
    gulong paint_handler = 0;
    gint64 warm_started = 0;
    // Events that arrive while the page loads wait for it: evaluated earlier, they would
    // run in the document being replaced and be lost.
    bool page_loaded = false;
    std::vector<std::string> held_events;
};

namespace {

// How long every window stays hidden before the engine gives memory back: a palette
// dismissed and called up again at once keeps all it had.
constexpr guint kReleaseWhenHiddenMs = 1000;

// A page that never finishes loading must not hold events without bound.
constexpr std::size_t kMaxHeldEvents = 64;

void deliver_event(const GtkShell::PageWindow& window, const std::string& script) {
    webkit_web_view_evaluate_javascript(window.view, script.c_str(), static_cast<gssize>(script.size()),
                                        bridge_script::kWorld, nullptr, nullptr, nullptr, nullptr);
}

std::string missing(std::string_view label) { return "no window labelled '" + std::string(label) + "'"; }

// The reply to one call from a page. WebKit objects stay on the main thread: the
// reply is built there from JSON text, whichever thread produced the answer.
class PendingReply {
public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : m_reply(webkit_script_message_reply_ref(reply)), m_context(GObjectPtr<JSCContext>::ref(context)) {}
    ~PendingReply() { webkit_script_message_reply_unref(m_reply); }
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    // The page's half of the bridge resolves with `value` or rejects with `error`.
    void send(bool ok, const std::string& json) {
        const std::string envelope =
            ok ? "{\"ok\":true,\"value\":" + json + "}" : "{\"ok\":false,\"error\":" + json + "}";
        GObjectPtr<JSCValue> value(jsc_value_new_string(m_context.get(), envelope.c_str()));
        webkit_script_message_reply_return_value(m_reply, value.get());
    }

private:
    WebKitScriptMessageReply* m_reply;
    GObjectPtr<JSCContext> m_context;
};

void fail_with(const PageReply& reply, const std::string& text) { reply(false, to_compact(Json(text))); }

bool may_open_scheme(const std::string& url) {
    const char* scheme = g_uri_peek_scheme(url.c_str());
    if (!scheme) return false;
    static constexpr std::array<std::string_view, 4> kAllowed{"http", "https", "mailto", "tel"};
    return std::find(kAllowed.begin(), kAllowed.end(), std::string_view(scheme)) != kAllowed.end();
}

// The origin of a URL, for log lines that must not carry a path or query.
std::string origin_of(const char* url) {
    g_autoptr(GUri) parsed = g_uri_parse(url, G_URI_FLAGS_NONE, nullptr);
    if (!parsed) return "an unparsable URL";
    const char* host = g_uri_get_host(parsed);
    return std::string(g_uri_get_scheme(parsed)) + "://" + (host ? host : "");
}

}  // namespace

GtkShell::GtkShell(GtkApplication* application, MainThread& main_thread, GtkShellOptions options,
                   GtkShellHooks hooks)
    : m_application(application),
      m_main_thread(main_thread),
      m_options(std::move(options)),
      m_content_security_policy(page_content_security_policy(m_options.image_sources)),
      m_hooks(std::move(hooks)) {
    // Explicit directories keep WebKit's storage under the application's own XDG
    // directories instead of ones named after the executable.
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", m_options.data_directory.c_str(), "base-cache-directory",
        m_options.cache_directory.c_str(), nullptr);
    m_tuning = EngineTuning::from_environment();
    m_context.reset(make_engine_context(data, m_tuning));
    g_object_unref(data);

    webkit_web_context_register_uri_scheme(m_context.get(), m_options.page_scheme.c_str(),
                                           &GtkShell::on_scheme_request, this, nullptr);
    auto* security = webkit_web_context_get_security_manager(m_context.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, m_options.page_scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, m_options.page_scheme.c_str());

    m_settings.reset(webkit_settings_new());
    webkit_settings_set_enable_write_console_messages_to_stdout(m_settings.get(), m_options.page_console_to_stdout);
    webkit_settings_set_javascript_can_open_windows_automatically(m_settings.get(), FALSE);
    apply_engine_settings(m_settings.get(), m_tuning);
}

GtkShell::~GtkShell() {
    *m_alive = false;
    cancel_memory_release();
    while (!m_windows.empty()) gtk_widget_destroy(m_windows.back()->window);
}

GtkShell::PageWindow* GtkShell::find(std::string_view label) const {
    for (const auto& window : m_windows)
        if (window->options.label == label) return window.get();
    return nullptr;
}

WebKitWebView* GtkShell::any_live_view() const { return m_windows.empty() ? nullptr : m_windows.front()->view; }

expected<void, std::string> GtkShell::create_window(const WindowOptions& options) {
    if (find(options.label)) return unexpected("a window with label `" + options.label + "` already exists");
    auto built = build_window(options);
    if (!built) return unexpected(built.error());
    return {};
}

expected<GtkShell::PageWindow*, std::string> GtkShell::build_window(const WindowOptions& options) {
    auto window = std::make_unique<PageWindow>();
    window->shell = this;
    window->options = options;

    // Scripts for the top frame only: frames never see the globals or the bridge.
    window->content.reset(webkit_user_content_manager_new());
    WebKitUserContentManager* content = window->content.get();
    for (const char* source : {options.init_script.c_str(), bridge_script::kPageWorld}) {
        WebKitUserScript* script = webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    }
    WebKitUserScript* bridge = webkit_user_script_new_for_world(
        bridge_script::kIsolatedWorld, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        bridge_script::kWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, bridge);
    webkit_user_script_unref(bridge);
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(
            content, bridge_script::kHandler, bridge_script::kWorld))
        return unexpected(std::string("the page bridge could not be registered"));
    g_signal_connect(content, "script-message-with-reply-received::revlane",
                     G_CALLBACK(&GtkShell::on_script_message), window.get());

    // Every view after the first is related to a living one, so that one web process
    // serves all windows.
    WebKitWebView* related = any_live_view();
    GObject* view = related ? G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                    "user-content-manager", content, "settings", m_settings.get(),
                                                    nullptr))
                            : G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_context.get(),
                                                    "user-content-manager", content, "settings", m_settings.get(),
                                                    nullptr));
    window->view = WEBKIT_WEB_VIEW(view);
    window->lifecycle = PaletteLifecycle(lifecycle_options(options.kind));

    GtkWidget* top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    window->window = top;
    GtkWindow* gtk_window = GTK_WINDOW(top);
    gtk_window_set_title(gtk_window, options.title.c_str());
    gtk_window_set_default_size(gtk_window, options.width, options.height);
    gtk_widget_set_size_request(top, options.width, options.height);
    gtk_window_set_resizable(gtk_window, FALSE);
    gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
    if (options.kind == WindowKind::Palette) {
        // Transparent where the page is: needs a compositing manager to show through,
        // otherwise the transparent pixels are black.
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(top))) gtk_widget_set_visual(top, rgba);
        gtk_widget_set_app_paintable(top, TRUE);
        gtk_window_set_decorated(gtk_window, FALSE);
        // Decorated by the client, with nothing in its title bar: a compositor that
        // decorates the windows that do not (KWin) would draw its own title bar over the
        // palette. The empty title bar is never shown, so nothing else changes.
        gtk_window_set_titlebar(gtk_window, gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
        gtk_window_set_keep_above(gtk_window, TRUE);
        // No taskbar or pager entry: the palette is not an application window of its own.
        gtk_window_set_skip_taskbar_hint(gtk_window, TRUE);
        gtk_window_set_skip_pager_hint(gtk_window, TRUE);
        gtk_window_set_type_hint(gtk_window, GDK_WINDOW_TYPE_HINT_DIALOG);
        const GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(window->view, &clear);
    }
    gtk_container_add(GTK_CONTAINER(top), GTK_WIDGET(window->view));
    gtk_widget_show(GTK_WIDGET(window->view));
    gtk_window_set_application(gtk_window, m_application);
#ifdef GDK_WINDOWING_WAYLAND
    // A Wayland client cannot place its window, and GNOME puts an ordinary new window at
    // the top left of the work area. It centres a modal one on the monitor the user is
    // on: the hint alone (no GTK grab, which would take other windows' input) asks for
    // that, and GDK repeats it at each show. Compositors without GTK's shell protocol
    // ignore it and place the palette themselves (KWin centres it).
    if (options.kind == WindowKind::Palette && GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(top))) {
        gtk_widget_realize(top);
        gdk_window_set_modal_hint(gtk_widget_get_window(top), TRUE);
    }
#endif

    PageWindow* raw = window.get();
    g_signal_connect(top, "realize", G_CALLBACK(&GtkShell::on_realize), raw);
    g_signal_connect(top, "delete-event", G_CALLBACK(&GtkShell::on_delete), raw);
    g_signal_connect(top, "focus-in-event", G_CALLBACK(&GtkShell::on_focus_in), raw);
    g_signal_connect(top, "focus-out-event", G_CALLBACK(&GtkShell::on_focus_out), raw);
    g_signal_connect(top, "destroy", G_CALLBACK(&GtkShell::on_destroy), raw);
    g_signal_connect(window->view, "decide-policy", G_CALLBACK(&GtkShell::on_decide_policy), raw);
    g_signal_connect(window->view, "web-process-terminated", G_CALLBACK(&GtkShell::on_web_process_terminated), raw);
    g_signal_connect(window->view, "load-changed", G_CALLBACK(&GtkShell::on_load_changed), raw);
    m_windows.push_back(std::move(window));

    const std::string url = m_options.page_scheme + "://" + m_options.page_host + "/" + options.page_path;
    webkit_web_view_load_uri(raw->view, url.c_str());
    // Mapped while the page loads, the window's drawing is set up meanwhile.
    feed(*raw, {.kind = PaletteEvent::Kind::Built});
    return raw;
}

void GtkShell::forget(PageWindow* window) {
    feed(*window, {.kind = PaletteEvent::Kind::Destroyed});
    // The view can outlive its window inside WebKit; it must not call back into a
    // window that is gone.
    g_signal_handlers_disconnect_by_data(window->view, window);
    g_signal_handlers_disconnect_by_data(window->window, window);
    g_signal_handlers_disconnect_by_data(window->content.get(), window);
    std::erase_if(m_windows, [&](const auto& w) { return w.get() == window; });
}

bool GtkShell::has_window(std::string_view label) const { return find(label) != nullptr; }

expected<bool, std::string> GtkShell::is_visible(std::string_view label) const {
    auto* window = find(label);
    if (!window) return unexpected(missing(label));
    return window->lifecycle.shown();
}

expected<void, std::string> GtkShell::show(std::string_view label, std::string_view activation_token) {
    // Windows left unbuilt after their web process kept ending get a new one now.
    if (m_backoff.showing()) recreate_after_crash();
    auto* window = find(label);
    if (!window) return unexpected(missing(label));
    feed(*window, {.kind = PaletteEvent::Kind::ShowAsked, .activation_token = std::string(activation_token)});
    return {};
}

expected<void, std::string> GtkShell::hide(std::string_view label) {
    auto* window = find(label);
    if (!window) return unexpected(missing(label));
    feed(*window, {.kind = PaletteEvent::Kind::HideAsked, .reason = HideReason::ApplicationAsked});
    return {};
}

expected<void, std::string> GtkShell::focus(std::string_view label) {
    if (m_backoff.showing()) recreate_after_crash();
    auto* window = find(label);
    if (!window) return unexpected(missing(label));
    feed(*window, {.kind = PaletteEvent::Kind::FocusAsked});
    return {};
}

PaletteOptions GtkShell::lifecycle_options(WindowKind kind) const {
    PaletteOptions options{.hides_itself = kind == WindowKind::Palette, .warms_up = false};
#ifdef GDK_WINDOWING_X11
    // Only X11 lets a program map a window where no screen is; a compositor would place
    // the warming palette in sight.
    options.warms_up = kind == WindowKind::Palette && GDK_IS_X11_DISPLAY(gdk_display_get_default());
#endif
    return options;
}

bool GtkShell::feed(PageWindow& window, const PaletteEvent& event) {
    const PaletteState before = window.lifecycle.state();
    const auto effects = window.lifecycle.handle(event);
    const auto logger = log::get(log::window);
    // How a focus-out ended, for the logs: a show or hide meanwhile ends it otherwise.
    if (before == PaletteState::LosingFocus) {
        const bool timer_ended = event.kind == PaletteEvent::Kind::TimerFired;
        if (event.kind == PaletteEvent::Kind::FocusCame || (timer_ended && event.window_active))
            logger->debug("Window '{}' has the focus back", window.options.label);
        else if (timer_ended)
            logger->debug("Window '{}' lost the focus", window.options.label);
    }
    bool let_close = false;
    for (const auto& effect : effects) {
        if (effect.kind == PaletteEffect::Kind::LetClose) let_close = true;
        perform(window, effect);
    }
    return let_close;
}

void GtkShell::perform(PageWindow& window, const PaletteEffect& effect) {
    using Kind = PaletteEffect::Kind;
    GtkWindow* gtk_window = GTK_WINDOW(window.window);
    const auto logger = log::get(log::window);
    switch (effect.kind) {
        case Kind::MapOffScreen: return map_off_screen(window);
        case Kind::LeaveOffScreen: return leave_off_screen(window);
        case Kind::RequestFrames: return request_frames(window);
        case Kind::WatchPaints: return watch_paints(window);
        case Kind::RepaintOnce: return gtk_widget_queue_draw(GTK_WIDGET(window.view));
        case Kind::StopWatchingPaints:
            if (window.paint_handler)
                if (GdkFrameClock* clock = gtk_widget_get_frame_clock(window.window))
                    g_signal_handler_disconnect(clock, window.paint_handler);
            window.paint_handler = 0;
            return;
        case Kind::Show:
            cancel_memory_release();
#ifdef GDK_WINDOWING_X11
            // The window manager focuses a window on map only if its user time is later than
            // the user's last action elsewhere, and never if it is 0, which the hidden first
            // drawing left behind. The show answers the user's request now, so it carries
            // that time.
            if (!gtk_widget_get_visible(window.window)) {
                gtk_widget_realize(window.window);
                GdkWindow* gdk_window = gtk_widget_get_window(window.window);
                if (gdk_window && GDK_IS_X11_WINDOW(gdk_window))
                    gdk_x11_window_set_user_time(gdk_window, request_time(window));
            }
#endif
            // Compositors that prevent focus stealing give the focus to a window presented
            // with the token of the launch or shortcut that asked for it.
            if (!effect.activation_token.empty()) {
                gtk_window_set_startup_id(gtk_window, effect.activation_token.c_str());
#ifdef GDK_WINDOWING_WAYLAND
                // GTK 3 hands a Wayland compositor the display's token (xdg-activation) when
                // it next presents a window.
                GdkDisplay* display = gtk_widget_get_display(window.window);
                if (GDK_IS_WAYLAND_DISPLAY(display))
                    gdk_wayland_display_set_startup_notification_id(display, effect.activation_token.c_str());
#endif
            }
            gtk_widget_show(window.window);
            logger->debug("Window '{}' shown", window.options.label);
            return;
        case Kind::Present:
            gtk_widget_realize(window.window);
            gtk_window_present_with_time(gtk_window, request_time(window));
            return;
        case Kind::Hide:
            gtk_widget_hide(window.window);
            if (effect.reason == HideReason::WarmUpDrawn)
                logger->debug("Window '{}' drew its page once, hidden, in {} ms", window.options.label,
                              (g_get_monotonic_time() - window.warm_started) / 1000);
            else
                logger->debug("Window '{}' hidden: {}", window.options.label, describe(effect.reason));
            release_memory_later();
            return;
        case Kind::StartTimer: return start_timer(window, effect.timer, effect.delay_ms);
        case Kind::CancelTimer:
            if (guint& id = window.timers[static_cast<std::size_t>(effect.timer)]; id) {
                g_source_remove(id);
                id = 0;
            }
            return;
        case Kind::Report:
            if (window.handler) {
                auto handler = window.handler;
                handler(effect.report);
            }
            return;
        case Kind::LetClose: return;
    }
}

namespace {

struct TimerCall {
    GtkShell::PageWindow* window;
    PaletteTimer timer;
};

}  // namespace

void GtkShell::start_timer(PageWindow& window, PaletteTimer timer, unsigned delay_ms) {
    guint& id = window.timers[static_cast<std::size_t>(timer)];
    if (id) g_source_remove(id);
    if (timer == PaletteTimer::FocusLoss)
        log::get(log::window)->debug("Window '{}' got a focus-out", window.options.label);
    // The lifecycle cancels its timers when the window goes, so the window outlives them.
    id = g_timeout_add_full(
        G_PRIORITY_DEFAULT, delay_ms,
        [](gpointer data) -> gboolean {
            const auto* call = static_cast<TimerCall*>(data);
            PageWindow& window = *call->window;
            window.timers[static_cast<std::size_t>(call->timer)] = 0;
            window.shell->feed(window, {.kind = PaletteEvent::Kind::TimerFired,
                                        .timer = call->timer,
                                        .window_active = gtk_window_is_active(GTK_WINDOW(window.window)) == TRUE});
            return G_SOURCE_REMOVE;
        },
        new TimerCall{&window, timer}, [](gpointer data) { delete static_cast<TimerCall*>(data); });
}

std::uint32_t GtkShell::request_time(const PageWindow& window) const {
    guint32 time = gtk_get_current_event_time();
#ifdef GDK_WINDOWING_X11
    // Without an input event (a global shortcut, a second launch, a command) a fresh
    // server time keeps the window manager's focus-stealing prevention from refusing
    // the focus.
    GdkWindow* gdk_window = gtk_widget_get_window(window.window);
    if (time == GDK_CURRENT_TIME && gdk_window && GDK_IS_X11_WINDOW(gdk_window))
        time = gdk_x11_get_server_time(gdk_window);
#else
    (void)window;
#endif
    return time;
}

bool GtkShell::any_window_shown() const {
    return std::any_of(m_windows.begin(), m_windows.end(),
                       [](const auto& window) { return window->lifecycle.shown(); });
}

void GtkShell::release_memory_later() {
    if (!m_tuning.release_when_hidden || any_window_shown()) return;
    cancel_memory_release();
    m_release_timer = g_timeout_add(
        kReleaseWhenHiddenMs,
        [](gpointer data) -> gboolean {
            auto* shell = static_cast<GtkShell*>(data);
            shell->m_release_timer = 0;
            if (!shell->any_window_shown()) {
                release_engine_memory(shell->m_context.get(), shell->m_tuning);
                log::get(log::window)->debug("No window shown; the engine gave memory back");
            }
            return G_SOURCE_REMOVE;
        },
        this);
}

void GtkShell::cancel_memory_release() {
    if (m_release_timer) g_source_remove(m_release_timer);
    m_release_timer = 0;
}

void GtkShell::set_event_handler(std::string_view label, WindowEventHandler handler) {
    auto* window = find(label);
    if (!window) return;
    window->handler = std::move(handler);
    feed(*window, {.kind = PaletteEvent::Kind::HandlerSet, .has_handler = static_cast<bool>(window->handler)});
}

expected<void, std::string> GtkShell::broadcast(std::string_view name, const std::string& payload_json) {
    std::string script = "window.__revlaneDeliver && window.__revlaneDeliver(" + to_compact(Json(std::string(name))) +
                         "," + to_compact(Json(payload_json)) + ")";
    // Every window hears it, hidden ones included.
    m_main_thread.post([this, alive = std::weak_ptr<bool>(m_alive), script = std::move(script)] {
        auto living = alive.lock();
        if (!living || !*living) return;
        for (const auto& window : m_windows) {
            if (window->page_loaded) {
                deliver_event(*window, script);
            } else if (window->held_events.size() < kMaxHeldEvents) {
                window->held_events.push_back(script);
            }
        }
    });
    return {};
}

void GtkShell::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
    auto* shell = static_cast<GtkShell*>(self);
    g_autoptr(GUri) uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
    expected<PageFile, std::string> file = unexpected(std::string("not found"));
    if (uri && g_strcmp0(g_uri_get_host(uri), shell->m_options.page_host.c_str()) == 0) {
        g_autofree gchar* path = g_uri_unescape_string(g_uri_get_path(uri), "/");
        if (path) file = shell->m_options.pages.read(path);
    }

    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    WebKitURISchemeResponse* response = nullptr;
    if (file) {
        GInputStream* stream = g_memory_input_stream_new_from_bytes(file->bytes);
        response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(file->bytes)));
        g_object_unref(stream);
        webkit_uri_scheme_response_set_content_type(response, file->content_type.c_str());
        soup_message_headers_append(headers, "Content-Type", file->content_type.c_str());
        // A page loads nothing from another host but the avatars: no foreign stylesheet
        // can read the token field, no foreign page gets a frame beside the bridge.
        if (file->is_html)
            soup_message_headers_append(headers, "Content-Security-Policy", shell->m_content_security_policy.c_str());
    } else {
        static constexpr char kBody[] = "not found";
        GInputStream* stream = g_memory_input_stream_new_from_data(kBody, sizeof kBody - 1, nullptr);
        response = webkit_uri_scheme_response_new(stream, sizeof kBody - 1);
        g_object_unref(stream);
        webkit_uri_scheme_response_set_status(response, 404, "Not Found");
        webkit_uri_scheme_response_set_content_type(response, "text/plain");
        soup_message_headers_append(headers, "Content-Type", "text/plain");
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

gboolean GtkShell::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                     gpointer data) {
    auto* window = static_cast<PageWindow*>(data);
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
    MainThread* main_thread = &window->shell->m_main_thread;
    PageReply answer = [main_thread, pending](bool ok, std::string json) mutable {
        main_thread->post([pending = std::move(pending), ok, json = std::move(json)] { pending->send(ok, json); });
    };
    std::string text;
    if (jsc_value_is_string(value)) {
        g_autofree gchar* chars = jsc_value_to_string(value);
        text = chars;
    }
    window->shell->handle_message(*window, text, std::move(answer));
    return TRUE;
}

void GtkShell::handle_message(PageWindow& window, const std::string& text, PageReply reply) {
    auto message = decode_page_message(text);
    if (!message) {
        log::get(log::window)->warn("Window '{}' sent a malformed message: {}", window.options.label, message.error());
        return fail_with(reply, message.error());
    }
    const char* uri = webkit_web_view_get_uri(window.view);
    const std::string page_url = uri ? uri : "";

    if (auto* call = std::get_if<PageCall>(&*message)) {
        call->window = window.options.label;
        call->page_url = page_url;
        return m_hooks.dispatch(std::move(*call), std::move(reply));
    }
    // The shell's own operations answer to the same rule as commands: only the
    // application's pages may use them.
    const std::string kind = std::holds_alternative<PageOpenUrl>(*message) ? "open_url" : "hide_window";
    if (!m_hooks.is_app_page(page_url)) return fail_with(reply, "Command " + kind + " not allowed by ACL");
    if (std::holds_alternative<PageHideWindow>(*message)) {
        feed(window, {.kind = PaletteEvent::Kind::HideAsked, .reason = HideReason::PageAsked});
        return reply(true, "null");
    }
    std::string url = std::get<PageOpenUrl>(*message).url;
    if (!may_open_scheme(url)) return fail_with(reply, "Not allowed to open url " + url);
    return m_hooks.open_url(std::move(url), last_input_time(window), std::move(reply));
}

std::uint32_t GtkShell::last_input_time(const PageWindow& window) const {
    // A bridge message arrives from the web process, outside any GDK event; the key
    // press or click that caused it is the display's latest user time.
    guint32 time = gtk_get_current_event_time();
#ifdef GDK_WINDOWING_X11
    GdkDisplay* display = gtk_widget_get_display(window.window);
    if (time == GDK_CURRENT_TIME && GDK_IS_X11_DISPLAY(display)) time = gdk_x11_display_get_user_time(display);
#else
    (void)window;
#endif
    return time;
}

gboolean GtkShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer data) {
    auto* window = static_cast<PageWindow*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (target && window->shell->m_hooks.may_navigate(target)) return FALSE;
    // A webview only ever shows the application's own pages.
    log::get(log::window)
        ->info("Window '{}' refused to navigate to {}", window->options.label, origin_of(target ? target : ""));
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void GtkShell::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* window = static_cast<PageWindow*>(data);
    auto* shell = window->shell;
    const char* how = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                      : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit"
                                                                           : "terminated";
    // The related views share the process, so every window reports it; recreate once.
    if (shell->m_recreating) return;
    // One logger for both messages: with a logger temporary in each, clang 14's
    // AddressSanitizer build reported the second one's end as a use after the first
    // one's scope.
    const auto logger = log::get(log::window);
    switch (shell->m_backoff.process_ended(std::chrono::steady_clock::now())) {
        case WebProcessBackoff::Action::Nothing: return;
        case WebProcessBackoff::Action::GiveUp:
            logger->error("The web process of window '{}' ended ({}), {} times within a minute; the windows are "
                          "rebuilt when one is next shown",
                          window->options.label, how, WebProcessBackoff::kEndsInWindow);
            if (shell->m_hooks.rebuilds_stopped) shell->m_hooks.rebuilds_stopped();
            return;
        case WebProcessBackoff::Action::Rebuild: break;
    }
    logger->error("The web process of window '{}' ended ({}); recreating the windows", window->options.label, how);
    shell->m_recreating = true;
    // From an idle callback, never inside WebKit's own signal: the views get destroyed.
    struct Pending {
        GtkShell* shell;
        std::weak_ptr<bool> alive;
    };
    g_idle_add(
        [](gpointer data) -> gboolean {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            if (auto living = pending->alive.lock(); living && *living) pending->shell->recreate_after_crash();
            return G_SOURCE_REMOVE;
        },
        new Pending{shell, shell->m_alive});
}

void GtkShell::recreate_after_crash() {
    // The application ends when its last window goes; it must not while they are rebuilt.
    g_application_hold(G_APPLICATION(m_application));
    struct Saved {
        WindowOptions options;
        bool visible;
        WindowEventHandler handler;
    };
    std::vector<Saved> saved;
    for (const auto& window : m_windows)
        saved.push_back({window->options, window->lifecycle.shown(), window->handler});
    while (!m_windows.empty()) gtk_widget_destroy(m_windows.back()->window);
    for (auto& entry : saved) {
        // The settings may have changed since the window was first made.
        if (m_hooks.refresh_init_script)
            if (auto script = m_hooks.refresh_init_script(entry.options)) entry.options.init_script = std::move(*script);
        auto built = build_window(entry.options);
        if (!built) {
            log::get(log::window)->error("Unable to recreate window '{}': {}", entry.options.label, built.error());
            continue;
        }
        (*built)->handler = std::move(entry.handler);
        feed(**built, {.kind = PaletteEvent::Kind::HandlerSet, .has_handler = static_cast<bool>((*built)->handler)});
        if (entry.visible) {
            (void)show(entry.options.label);
            (void)focus(entry.options.label);
        }
    }
    log::get(log::window)->info("Recreated {} window(s) after the web process ended", saved.size());
    m_recreating = false;
    g_application_release(G_APPLICATION(m_application));
}

void GtkShell::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* window = static_cast<PageWindow*>(data);
    if (event == WEBKIT_LOAD_STARTED) window->page_loaded = false;
    if (event != WEBKIT_LOAD_FINISHED) return;
    log::get(log::window)->debug("Window '{}' loaded its page", window->options.label);
    window->page_loaded = true;
    for (const auto& script : std::exchange(window->held_events, {})) deliver_event(*window, script);
    window->shell->feed(*window, {.kind = PaletteEvent::Kind::PageLoaded});
}

gboolean GtkShell::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* window = static_cast<PageWindow*>(data);
    const bool let_close = window->shell->feed(*window, {.kind = PaletteEvent::Kind::CloseAsked});
    return let_close ? FALSE : TRUE;
}

gboolean GtkShell::on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
    auto* window = static_cast<PageWindow*>(data);
    window->shell->feed(*window, {.kind = PaletteEvent::Kind::FocusCame});
    return FALSE;
}

gboolean GtkShell::on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
    auto* window = static_cast<PageWindow*>(data);
    window->shell->feed(*window, {.kind = PaletteEvent::Kind::FocusWent});
    return FALSE;
}

void GtkShell::on_destroy(GtkWidget*, gpointer data) {
    auto* window = static_cast<PageWindow*>(data);
    window->shell->forget(window);
}

void GtkShell::on_realize(GtkWidget* widget, gpointer data) {
    auto* window = static_cast<PageWindow*>(data);
    // Titled windows can be moved and closed, not resized, maximised or minimised.
    if (window->options.kind == WindowKind::Plain)
        gdk_window_set_functions(gtk_widget_get_window(widget),
                                 static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_CLOSE));
}

namespace {

// Two animation frames of the page: by then it has laid out and handed a frame over.
constexpr const char* kTwoFrames =
    "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))); return true;";

struct WarmUpCall {
    GtkShell* shell;
    std::weak_ptr<bool> alive;
    std::string label;
};

}  // namespace

// Until the page has been drawn once in a mapped window, WebKit has neither laid it out
// for the screen nor set up its compositing; a first show would wait for both. So the
// palette, on X11, is mapped where no screen is, unable to take the focus, as soon as it
// is built (its drawing is set up while the page loads), and hidden again once the
// loaded page has drawn and GTK has painted its frame (see PaletteLifecycle).
void GtkShell::map_off_screen(PageWindow& window) {
    GtkWindow* gtk_window = GTK_WINDOW(window.window);
    window.warm_started = g_get_monotonic_time();
    gtk_window_set_accept_focus(gtk_window, FALSE);
    gtk_window_set_focus_on_map(gtk_window, FALSE);
    // Past the window manager, which would otherwise bring the window onto the screen,
    // and far beyond any screen's left and top edges (X coordinates are 16-bit).
    gtk_widget_realize(window.window);
    gdk_window_set_override_redirect(gtk_widget_get_window(window.window), TRUE);
    gtk_window_move(gtk_window, -30000, -30000);
    gtk_widget_show(window.window);
    log::get(log::window)->debug("Window '{}' mapped off-screen to draw its page once", window.options.label);
}

void GtkShell::request_frames(PageWindow& window) {
    webkit_web_view_call_async_javascript_function(
        window.view, kTwoFrames, -1, nullptr, bridge_script::kWorld, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
            std::unique_ptr<WarmUpCall> call(static_cast<WarmUpCall*>(data));
            g_autoptr(GError) error = nullptr;
            g_autoptr(JSCValue) value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
            auto living = call->alive.lock();
            if (!living || !*living) return;
            PageWindow* window = call->shell->find(call->label);
            if (!window || window->view != WEBKIT_WEB_VIEW(view)) return;
            call->shell->feed(*window, {.kind = PaletteEvent::Kind::FramesDrawn});
        },
        new WarmUpCall{this, m_alive, window.options.label});
}

void GtkShell::watch_paints(PageWindow& window) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window.window);
    if (!clock) {
        feed(window, {.kind = PaletteEvent::Kind::PaintsUnwatchable});
        return;
    }
    window.paint_handler = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                                                auto* window = static_cast<PageWindow*>(data);
                                                window->shell->feed(*window, {.kind = PaletteEvent::Kind::Painted});
                                            }),
                                            &window);
    gtk_widget_queue_draw(GTK_WIDGET(window.view));
}

// An ordinary window again, back at the centre of the screen's main monitor, where a
// palette first appears.
void GtkShell::leave_off_screen(PageWindow& window) {
    GtkWindow* gtk_window = GTK_WINDOW(window.window);
    if (GdkWindow* gdk_window = gtk_widget_get_window(window.window))
        gdk_window_set_override_redirect(gdk_window, FALSE);
    gtk_window_set_accept_focus(gtk_window, TRUE);
    gtk_window_set_focus_on_map(gtk_window, TRUE);
    GdkDisplay* display = gtk_widget_get_display(window.window);
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (monitor) {
        GdkRectangle area;
        gdk_monitor_get_workarea(monitor, &area);
        gtk_window_move(gtk_window, area.x + (area.width - window.options.width) / 2,
                        area.y + (area.height - window.options.height) / 2);
    }
}

}  // namespace revlane
