#include "app/run.hpp"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/desktop_integration.hpp"
#include "app/local_instance.hpp"
#include "app/tray_menu.hpp"
#include "app/trayless_notice.hpp"
#include "app/startup.hpp"
#include "commands/commands.hpp"
#include "core/notification.hpp"
#include "platform/exec_process_control.hpp"
#include "platform/gio_url_opener.hpp"
#include "platform/ayatana_tray.hpp"
#include "platform/gtk_shell.hpp"
#include "platform/freedesktop_notifier.hpp"
#include "platform/gnome_keybindings.hpp"
#include "platform/libsecret_store.hpp"
#include "platform/webkit_engine.hpp"
#include "platform/xdg_autostart.hpp"
#include "window/windows.hpp"

#ifndef REVLANE_UI_DEV_DIR
#define REVLANE_UI_DEV_DIR ""
#endif

namespace revlane {
namespace {

constexpr const char* kApplicationId = "dev.revlane.app";
constexpr const char* kResourcePrefix = "/dev/revlane/app/ui";

bool environment_flag(const char* name) {
    const char* value = std::getenv(name);
    return value && *value && std::string_view(value) != "0";
}

// The built UI: a folder named by REVLANE_UI_DIR (development, tests), else the copy
// embedded in the program, else the build tree's ui/dist.
PageSource resolve_pages() {
    if (const char* folder = std::getenv("REVLANE_UI_DIR"); folder && *folder) return PageSource::from_directory(folder);
    auto embedded = PageSource::from_resource(kResourcePrefix);
    if (embedded.has_entry_page()) return embedded;
    return PageSource::from_directory(REVLANE_UI_DEV_DIR);
}

class Desktop {
public:
    Desktop(GtkApplication* application, std::vector<std::string> engine_environment)
        : m_application(application), m_opener(std::move(engine_environment)) {}

    // The first launch: state, shell, then the first window.
    void start(const std::vector<std::string>& arguments) {
        m_started = true;
        // Read once; the state gets this same configuration.
        const AppConfig config = AppConfig::from_environment();
        GtkShellOptions options = desktop_shell_options(config);
        GtkShellHooks hooks{
            .is_app_page = [config](std::string_view url) { return config.is_app_page(url); },
            .may_navigate = [config](std::string_view url) { return config.is_app_page(url); },
            .dispatch = [this](PageCall call, PageReply reply) {
                m_registry.dispatch(*m_state,
                                    CommandCall{std::move(call.name), std::move(call.args), std::move(call.window),
                                                std::move(call.page_url)},
                                    std::move(reply));
            },
            .open_url = [this](std::string url, std::uint32_t event_time,
                               PageReply reply) { open_url(url, event_time, std::move(reply)); },
            .refresh_init_script = [this](const WindowOptions& window) -> std::optional<std::string> {
                auto script = startup_script_for(*m_state, view_of_window(window.label));
                if (!script) return std::nullopt;
                return std::move(*script);
            },
            .rebuilds_stopped =
                [this] {
                    if (!m_state) return;
                    send_notification(*m_state,
                                      NotificationRequest{.title = "Revlane stopped reloading its windows",
                                                          .body = "Their page kept crashing. Revlane tries again the "
                                                                  "next time you open it."},
                                      [] {});
                },
        };
        const std::string pages = options.pages.describe();
        const bool pages_found = options.pages.has_entry_page();
        m_shell = std::make_unique<GtkShell>(m_application, m_main_thread, std::move(options), std::move(hooks));

        PlatformServices services{
            .open_vault = []() -> expected<std::unique_ptr<CredentialStore>, VaultError> {
                return LibsecretStore::create().transform(
                    [](auto store) -> std::unique_ptr<CredentialStore> { return store; });
            },
            .main_thread = m_main_thread,
            .shell = *m_shell,
            .console = log::Console::Stdout,
            .url_opener = &m_opener,
            .process_control = &m_process,
            .open_notifier = [this] { return FreedesktopNotifier::open(kApplicationId, m_main_thread); },
            .autostart = &m_autostart,
            .config = config,
        };
        auto state = build_app_state(services);
        if (!state) stop_with_fatal_error(state.error().message);
        m_state = std::move(*state);
        m_hotkeys = make_global_hotkeys([this](const Shortcut& shortcut, ShortcutRegistered done) {
            fall_back_from_portal(shortcut, std::move(done));
        });
        m_state->hotkeys = m_hotkeys.get();
        if (GnomeKeybindings::on_gnome()) {
            m_gnome_keybindings = std::make_unique<GnomeKeybindings>(GnomeKeybindings::launcher_command());
            m_state->desktop_keybinding = m_gnome_keybindings.get();
        }
        if (pages_found)
            log::get(log::lib)->debug("Pages are served from the {}", pages);
        else
            log::get(log::lib)->error("No built UI in the {}: windows will stay empty", pages);

        if (auto setup = run_setup_step(*m_state); !setup) stop_with_fatal_error(setup.error().text());
        if (auto tray = create_tray(*m_state, m_tray, resource_directory(), [] { quit_now(); }); !tray)
            stop_with_fatal_error(tray.error());
        // Without a tray icon, Settings and Quit are on the desktop entry's actions.
        AyatanaTray::find_host(g_application_get_dbus_connection(G_APPLICATION(m_application)),
                               [this](bool shown) { tell_where_settings_are(*m_state, shown); });
        if (launch_action(arguments) == LaunchAction::OpenSettings)
            if (auto shown = open_settings(*m_state); !shown)
                log::get(log::lib)->error("failed to show settings. {}", shown.error().text());
        deliver_deep_links(arguments);
    }

    // A later launch hands its arguments here: `--settings`, `--quit`, and any revlane://
    // URLs. `activation_token` lets the window it shows take the focus.
    void second_launch(const std::vector<std::string>& arguments, const std::string& activation_token) {
        if (!activation_token.empty())
            log::get(log::lib)->debug("Single Instance -> the launch came with the activation token {}",
                                      activation_token);
        switch (launch_action(arguments)) {
            case LaunchAction::Quit: return quit_once_answered();
            case LaunchAction::OpenSettings:
                if (auto shown = open_settings(*m_state, activation_token); !shown)
                    log::get(log::lib)->error("Single Instance -> failed to show settings. {}", shown.error().text());
                break;
            case LaunchAction::ShowApp:
                if (auto shown = show_app(*m_state, activation_token); !shown)
                    log::get(log::lib)->error("Single Instance -> failed to show app. {}", shown.error().text());
                break;
        }
        deliver_deep_links(arguments);
    }

    bool started() const { return m_started; }

    // The main loop has stopped. The order matters: nothing may wait for the main
    // loop, and the shell goes last, once nothing can post to it any more.
    void stop() {
        // A worker that asks the main thread for window work (a sign-in completing as
        // the last window closes) goes on instead of waiting for ever.
        m_main_thread.close();
        if (m_state) m_state->runtime().stop();
        m_local_instance.reset();
        // The state's workers and HTTP threads (an update that finishes now announces it
        // through the shell) end with it.
        m_state.reset();
        m_hotkeys.reset();
        m_shell.reset();
    }

    void keep(std::unique_ptr<LocalInstance> instance) { m_local_instance = std::move(instance); }

private:
    // The portal offered global shortcuts but could not open a session: the app goes on
    // as on a desktop without the portal, and the registration it could not answer goes
    // to the facility that replaces it (none answers nothing: the second launch remains).
    void fall_back_from_portal(const Shortcut& shortcut, ShortcutRegistered done) {
        m_state->hotkeys = nullptr;
        m_hotkeys = hotkeys_without_portal();
        m_state->hotkeys = m_hotkeys.get();
        if (m_state->hotkeys)
            register_global_shortcut(*m_state, shortcut, std::move(done));
        else
            offer_desktop_keybinding(*m_state);
    }

    // The launch that asked waits for its answer, which goes out once its handler has
    // returned: the process ends after that.
    void quit_once_answered() {
        g_idle_add(
            [](gpointer application) -> gboolean {
                if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(application)))
                    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
                quit_now("revlane --quit");
            },
            m_application);
    }

    void deliver_deep_links(const std::vector<std::string>& arguments) {
        auto payload = deep_link_payload(arguments);
        if (!payload) return;
        log::get(log::lib)->debug("deep-link://new-url with {} URL(s)", parse_json(*payload)->size());
        on_deep_link_payload(*m_state, *payload);
    }

    // The launch context carries the time of the key press or click that asked for the
    // URL, so that the window manager lets the browser take the focus from the palette.
    void open_url(const std::string& url, std::uint32_t event_time, PageReply reply) {
        GdkAppLaunchContext* context = gdk_display_get_app_launch_context(gdk_display_get_default());
        gdk_app_launch_context_set_timestamp(context, event_time);
        m_opener.open_url_async(url, G_APP_LAUNCH_CONTEXT(context),
                                [reply = std::move(reply)](expected<void, std::string> opened) {
                                    if (opened)
                                        reply(true, "null");
                                    else
                                        reply(false, to_compact(Json(opened.error())));
                                });
        g_object_unref(context);
    }

    // The program as it was started, without the revlane:// addresses of the first
    // command line: they were delivered once, and a restart must not sign in again or
    // replay them.
    static ExecProcessControl restart_control() {
        auto process = ExecProcessControl::for_this_process();
        return ExecProcessControl(process.program(), restart_arguments(process.arguments()));
    }

    // The view a window's page draws, to rebuild its start-up script.
    static std::string view_of_window(const std::string& label) {
        if (label == kSetupWindow.label) return kSetupWindow.view;
        if (label == kSettingsWindow.label) return kSettingsWindow.view;
        return "palette";
    }

    GtkApplication* m_application;
    GlibMainThread m_main_thread;
    // The restart after an update runs the installed program again in this process.
    ExecProcessControl m_process = restart_control();
    GioUrlOpener m_opener;
    CommandRegistry m_registry = build_command_registry();
    // Before everything that posts to it, so that it also goes after them if stop() never ran.
    std::unique_ptr<GtkShell> m_shell;
    std::unique_ptr<GlobalHotkeys> m_hotkeys;
    std::unique_ptr<GnomeKeybindings> m_gnome_keybindings;
    XdgAutostart m_autostart = XdgAutostart::for_current_user();
    AyatanaTray m_tray;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<LocalInstance> m_local_instance;
    bool m_started = false;
};

// The token of the launch on the other end of `command_line`, as the launcher sends it.
std::string activation_token_of(GApplicationCommandLine* command_line) {
    g_autoptr(GVariant) platform_data = g_application_command_line_get_platform_data(command_line);
    const char* activation_token = nullptr;
    const char* startup_id = nullptr;
    if (platform_data) {
        g_variant_lookup(platform_data, "activation-token", "&s", &activation_token);
        g_variant_lookup(platform_data, "desktop-startup-id", "&s", &startup_id);
    }
    bool wayland = false;
#ifdef GDK_WINDOWING_WAYLAND
    wayland = GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default());
#endif
    return activation_token_for(wayland, activation_token ? activation_token : "", startup_id ? startup_id : "");
}

int on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data) {
    auto* desktop = static_cast<Desktop*>(data);
    int argc = 0;
    gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    g_strfreev(argv);
    if (desktop->started()) {
        desktop->second_launch(arguments, activation_token_of(command_line));
    } else if (launch_action(arguments) != LaunchAction::Quit) {
        // `--quit` with no Revlane running leaves nothing to end, and starts nothing.
        desktop->start(arguments);
    }
    return 0;
}

}  // namespace

GtkShellOptions desktop_shell_options(const AppConfig& config) {
    return GtkShellOptions{
        .page_scheme = config.page_scheme,
        .page_host = config.page_host,
        .pages = resolve_pages(),
        .data_directory = std::filesystem::path(g_get_user_data_dir()) / kApplicationId / "webkit",
        .cache_directory = std::filesystem::path(g_get_user_cache_dir()) / kApplicationId / "webkit",
        .page_console_to_stdout = environment_flag("REVLANE_PAGE_CONSOLE"),
        .image_sources = config.avatar_sources(),
    };
}

std::optional<std::string> deep_link_payload(const std::vector<std::string>& arguments) {
    Json urls = Json::array();
    for (const auto& argument : arguments) {
        const char* scheme = g_uri_peek_scheme(argument.c_str());
        if (scheme && std::string_view(scheme) == "revlane") urls.push_back(argument);
    }
    if (urls.empty()) return std::nullopt;
    return to_compact(urls);
}

std::vector<std::string> restart_arguments(const std::vector<std::string>& command_line) {
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < command_line.size(); ++i) {
        // The first is the program's own name, whatever it looks like.
        if (i > 0 && (deep_link_payload({command_line[i]}) || command_line[i] == "--settings" ||
                      command_line[i] == "--quit"))
            continue;
        kept.push_back(command_line[i]);
    }
    return kept;
}

LaunchAction launch_action(const std::vector<std::string>& arguments) {
    auto has = [&arguments](std::string_view option) {
        return std::find(arguments.begin(), arguments.end(), option) != arguments.end();
    };
    if (has("--quit")) return LaunchAction::Quit;
    if (has("--settings")) return LaunchAction::OpenSettings;
    return LaunchAction::ShowApp;
}

std::string activation_token_for(bool wayland, const std::string& activation_token, const std::string& startup_id) {
    const std::string& preferred = wayland ? activation_token : startup_id;
    return preferred.empty() ? (wayland ? startup_id : activation_token) : preferred;
}

int run(int argc, char** argv) {
    // GTK takes DESKTOP_STARTUP_ID out of the environment for the first window. GTK 3
    // does not read XDG_ACTIVATION_TOKEN, and a token kept for a later show would be
    // stale by then; it must not reach the programs Revlane starts (the browser) either.
    g_unsetenv("XDG_ACTIVATION_TOKEN");
    std::vector<std::string> engine_environment = prepare_engine_environment(EngineTuning::from_environment());
    g_set_application_name("Revlane");
    GtkApplication* application = gtk_application_new(kApplicationId, G_APPLICATION_HANDLES_COMMAND_LINE);
    Desktop desktop(application, std::move(engine_environment));
    g_signal_connect(application, "command-line", G_CALLBACK(&on_command_line), &desktop);

    // Registering tells whether another instance owns the name on the session bus.
    g_autoptr(GError) error = nullptr;
    if (!g_application_register(G_APPLICATION(application), nullptr, &error)) {
        std::fprintf(stderr, "%s\n", error->message);
        g_object_unref(application);
        return 1;
    }
    if (!g_application_get_is_remote(G_APPLICATION(application)) &&
        !g_application_get_dbus_connection(G_APPLICATION(application))) {
        // No session bus: every launch would be a primary instance.
        std::vector<std::string> arguments(argv + 1, argv + argc);
        auto claim = LocalInstance::claim(g_get_user_runtime_dir(), arguments,
                                          [&desktop](std::vector<std::string> later) {
                                              if (desktop.started()) desktop.second_launch(later, {});
                                          });
        if (!claim) {
            std::fprintf(stderr, "Single Instance -> %s\n", claim.error().c_str());
            g_object_unref(application);
            return 1;
        }
        // A `--quit` that found no Revlane to hand it to has nothing to end.
        if (claim->outcome == LocalInstance::Outcome::Forwarded || launch_action(arguments) == LaunchAction::Quit) {
            g_object_unref(application);
            return 0;
        }
        desktop.keep(std::move(claim->instance));
    }

    const int status = g_application_run(G_APPLICATION(application), argc, argv);
    desktop.stop();
    g_object_unref(application);
    return status;
}

}  // namespace revlane
