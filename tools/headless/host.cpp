#include "host.hpp"

#include <glib.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>

#include "app/startup.hpp"
#include "commands/commands.hpp"
#include "platform/exec_process_control.hpp"
#include "platform/gio_url_opener.hpp"
#include "platform/freedesktop_notifier.hpp"
#include "platform/libsecret_store.hpp"
#include "platform/xdg_autostart.hpp"
#include "revlane/base/decode.hpp"
#include "window/memory_shell.hpp"

namespace revlane::headless {
namespace {

// Standard output carries only the protocol, one line per reply or event, from any thread.
class LineWriter {
public:
    explicit LineWriter(std::ostream& out) : m_out(out) {}
    void write(const std::string& line) {
        std::lock_guard lock(m_mutex);
        m_out << line << '\n';
        m_out.flush();
    }
    void reply(const Json& id, bool ok, const std::string& value_json) {
        write("{\"id\":" + to_compact(id) + (ok ? ",\"ok\":" : ",\"err\":") + value_json + "}");
    }

private:
    std::mutex m_mutex;
    std::ostream& m_out;
};

class Host {
public:
    Host(std::ostream& out, GMainLoop* loop) : m_writer(out), m_loop(loop) {}

    MemoryShell& shell() { return m_shell; }
    void serve(AppState& state, CommandRegistry& registry) {
        m_state = &state;
        m_registry = &registry;
    }

    // On the main thread, for each line read. Every member goes through the checked
    // decoder: a malformed request is answered with its error, or, without an `id`
    // to answer, dropped with a warning; the host goes on either way.
    void handle_line(const std::string& line) {
        auto parsed = parse_json(line);
        if (!parsed || !parsed->is_object())
            return m_writer.reply(nullptr, false, to_compact(Json("invalid request: expected a JSON object per line")));
        const Json& request = *parsed;
        const auto id_member = request.find("id");
        const Json id = id_member != request.end() ? *id_member : Json(nullptr);
        auto refuse = [&](const std::string& text) {
            if (id_member == request.end())
                return log::get(log::lib)->warn("dropped a request without an id: {}", text);
            m_writer.reply(id, false, to_compact(Json(text)));
        };
        auto invalid = [&](std::string_view member, const std::string& why) {
            refuse("invalid request: `" + std::string(member) + "`: " + why);
        };

        if (auto urls = request.find("deeplink"); urls != request.end()) {
            on_deep_link_payload(*m_state, to_compact(*urls));
            return;
        }
        auto inspect = decode_member<std::optional<std::string>>(request, "inspect");
        if (!inspect) return invalid("inspect", inspect.error());
        if (*inspect) {
            if (**inspect == "windows") return m_writer.reply(id, true, to_compact(windows_json()));
            return refuse("invalid request: unknown `inspect` " + to_compact(Json(**inspect)));
        }

        auto cmd = decode_member<std::string>(request, "cmd");
        if (!cmd) return invalid("cmd", cmd.error());
        auto window = decode_member<std::optional<std::string>>(request, "window");
        if (!window) return invalid("window", window.error());
        auto origin = decode_member<std::optional<std::string>>(request, "origin");
        if (!origin) return invalid("origin", origin.error());
        auto args = decode_member<std::optional<Json>>(request, "args");
        if (!args) return invalid("args", args.error());

        CommandCall call;
        call.name = std::move(*cmd);
        call.args = args->value_or(Json::object());
        call.window = window->value_or("Main");
        // Calls come from the application's own page unless a test names another origin.
        call.page_url = origin->value_or(m_state->config.page_url("palette"));

        ++m_in_flight;
        m_registry->dispatch(*m_state, std::move(call), [this, id](bool ok, std::string json) {
            m_writer.reply(id, ok, json);
            m_state->main_thread().post([this] {
                --m_in_flight;
                maybe_finish();
            });
        });
    }

    void end_of_input() {
        m_input_ended = true;
        maybe_finish();
    }

    void emit_event(std::string_view name, const std::string& payload_json) {
        m_writer.write("{\"event\":" + to_compact(Json(std::string(name))) + ",\"payload\":" + payload_json + "}");
    }

    void reply_protocol_error(const std::string& text) { m_writer.reply(nullptr, false, to_compact(Json(text))); }

private:
    Json windows_json() const {
        Json out = Json::array();
        for (const auto& w : m_shell.windows())
            out.push_back({{"label", w.options.label},
                           {"title", w.options.title},
                           {"page", w.options.page_path},
                           {"width", w.options.width},
                           {"height", w.options.height},
                           {"palette", w.options.kind == WindowKind::Palette},
                           {"visible", w.visible},
                           {"focused", w.focused}});
        return out;
    }

    void maybe_finish() {
        if (m_input_ended && m_in_flight == 0) g_main_loop_quit(m_loop);
    }

    LineWriter m_writer;
    GMainLoop* m_loop;
    MemoryShell m_shell{[this](std::string_view name, const std::string& payload) { emit_event(name, payload); }};
    AppState* m_state = nullptr;
    CommandRegistry* m_registry = nullptr;
    int m_in_flight = 0;  // main thread only
    bool m_input_ended = false;
};

}  // namespace

int run(std::istream& in, std::ostream& out) {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    GlibMainThread main_thread;
    Host host(out, loop);
    GioUrlOpener opener;
    auto process = ExecProcessControl::for_this_process();
    // No display: shortcuts are records; launch at login is the user's real XDG entry.
    MemoryHotkeys hotkeys;
    auto autostart = XdgAutostart::for_current_user();

    PlatformServices services{
        .open_vault = []() -> expected<std::unique_ptr<CredentialStore>, VaultError> {
            return LibsecretStore::create().transform(
                [](auto store) -> std::unique_ptr<CredentialStore> { return store; });
        },
        .main_thread = main_thread,
        .shell = host.shell(),
        .console = log::Console::Stderr,
        .url_opener = &opener,
        .process_control = &process,
        // The session's notification server when there is one, else notifications are dropped.
        .open_notifier = [&main_thread] { return FreedesktopNotifier::open("dev.revlane.app", main_thread); },
        .hotkeys = &hotkeys,
        .autostart = &autostart,
    };
    // Tests of a keyring that answers after the bound make the bound short.
    if (const char* bound = std::getenv("REVLANE_HEADLESS_VAULT_BOUND_MS"); bound && *bound)
        services.vault_read_bound = std::chrono::milliseconds(std::atoi(bound));
    auto state = build_app_state(services);
    if (!state) stop_with_fatal_error(state.error().message);
    if (auto setup = run_setup_step(**state); !setup) stop_with_fatal_error(setup.error().text());

    CommandRegistry registry = build_command_registry();
    host.serve(**state, registry);

    // The reader must not flush the output before each read (the default tie of
    // std::cin to std::cout): that flush runs outside the writer's lock and can
    // send a reply line twice.
    in.tie(nullptr);
    std::thread reader([&] {
        std::string line;
        while (std::getline(in, line)) {
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
            main_thread.post([&host, line] { host.handle_line(line); });
        }
        main_thread.post([&host] { host.end_of_input(); });
    });

    g_main_loop_run(loop);
    reader.join();
    // A worker waiting for the main thread (a sign-in finishing at the end of input)
    // goes on instead of waiting for a loop that has stopped.
    main_thread.close();
    (*state)->runtime().stop();
    g_main_loop_unref(loop);
    return 0;
}

}  // namespace revlane::headless
