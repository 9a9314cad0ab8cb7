#pragma once
// The window shell on GTK 3 and WebKitGTK 4.1. All windows share one web context and,
// as related views, one web process. Pages come from our own URI scheme; commands
// arrive through a script message handler with reply in the bridge's isolated script
// world, and events leave through script evaluated in that world.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gobject_ptr.hpp"
#include "platform/gtk_page_source.hpp"
#include "platform/page_message.hpp"
#include "platform/web_process_backoff.hpp"
#include "platform/webkit_engine.hpp"
#include "platform/window_shell.hpp"
#include "revlane/base/main_thread.hpp"
#include "window/palette_lifecycle.hpp"

namespace revlane {

struct GtkShellOptions {
    std::string page_scheme;  // "revlane-app"
    std::string page_host;    // "app"
    PageSource pages;
    std::filesystem::path data_directory;   // WebKit's storage
    std::filesystem::path cache_directory;  // WebKit's caches
    bool page_console_to_stdout = false;    // a test switch: page console lines on standard output
    // Where pages may show images from besides their own scheme: the avatar host.
    std::vector<std::string> image_sources;
};

struct GtkShellHooks {
    // Which URLs are the application's own pages: only they may call the backend, and a
    // webview never navigates anywhere else.
    std::function<bool(std::string_view url)> is_app_page;
    // Where a page may navigate; the application's own pages unless a test widens it.
    std::function<bool(std::string_view url)> may_navigate;
    // A call from a page; the reply may come from any thread.
    std::function<void(PageCall call, PageReply reply)> dispatch;
    // Opens a web, mail or phone URL with the default application. `event_time` is the
    // time of the key press or click that asked for it (0 when unknown), for the
    // launch context that lets the opened application take the focus.
    std::function<void(std::string url, std::uint32_t event_time, PageReply reply)> open_url;
    // The start-up script of a window as the current settings make it, for windows
    // rebuilt after the web process ended; unset or nullopt keeps the first one.
    std::function<std::optional<std::string>(const WindowOptions& window)> refresh_init_script;
    // The web process ended again and again, and the windows are left unbuilt until one
    // is next shown: the user is told why the windows are blank. Unset: the log only.
    std::function<void()> rebuilds_stopped;
};

class GtkShell final : public WindowShell {
public:
    GtkShell(GtkApplication* application, MainThread& main_thread, GtkShellOptions options, GtkShellHooks hooks);
    ~GtkShell() override;
    GtkShell(const GtkShell&) = delete;
    GtkShell& operator=(const GtkShell&) = delete;

    expected<void, std::string> create_window(const WindowOptions& options) override;
    bool has_window(std::string_view label) const override;
    expected<bool, std::string> is_visible(std::string_view label) const override;
    expected<void, std::string> show(std::string_view label, std::string_view activation_token = {}) override;
    expected<void, std::string> hide(std::string_view label) override;
    expected<void, std::string> focus(std::string_view label) override;
    void set_event_handler(std::string_view label, WindowEventHandler handler) override;
    // Any thread.
    expected<void, std::string> broadcast(std::string_view name, const std::string& payload_json) override;

    struct PageWindow;

private:
    PageWindow* find(std::string_view label) const;
    WebKitWebView* any_live_view() const;
    expected<PageWindow*, std::string> build_window(const WindowOptions& options);
    void forget(PageWindow* window);
    void recreate_after_crash();

    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
    static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                      gpointer window);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer window);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer window);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer window);
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer window);
    static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer window);
    static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer window);
    static void on_destroy(GtkWidget*, gpointer window);
    static void on_realize(GtkWidget* widget, gpointer window);

    // What happened to a window goes to its lifecycle, and the shell performs the effects
    // it answers with. True when a close may go on.
    bool feed(PageWindow& window, const PaletteEvent& event);
    void perform(PageWindow& window, const PaletteEffect& effect);
    PaletteOptions lifecycle_options(WindowKind kind) const;
    void start_timer(PageWindow& window, PaletteTimer timer, unsigned delay_ms);
    // The hidden palette's first drawing, off-screen (X11 only).
    void map_off_screen(PageWindow& window);
    void request_frames(PageWindow& window);
    void watch_paints(PageWindow& window);
    void leave_off_screen(PageWindow& window);

    // Once no window has shown for a short while, the engine gives back what drawing and
    // typing used (see release_engine_memory); a show in the meantime cancels it.
    void release_memory_later();
    void cancel_memory_release();
    bool any_window_shown() const;

    void handle_message(PageWindow& window, const std::string& text, PageReply reply);
    std::uint32_t last_input_time(const PageWindow& window) const;
    // When a show or focus was asked for: the current input event's time, else the X
    // server's time now.
    std::uint32_t request_time(const PageWindow& window) const;

    GtkApplication* m_application;
    MainThread& m_main_thread;
    GtkShellOptions m_options;
    const std::string m_content_security_policy;
    GtkShellHooks m_hooks;
    GObjectPtr<WebKitWebContext> m_context;
    GObjectPtr<WebKitSettings> m_settings;
    EngineTuning m_tuning;
    guint m_release_timer = 0;
    std::vector<std::unique_ptr<PageWindow>> m_windows;  // in creation order
    bool m_recreating = false;
    WebProcessBackoff m_backoff;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace revlane
