// The real window shell with the palette, setup and settings windows open at once,
// for the memory figure with all three windows; the program itself opens them only
// through sign-in and the tray. Each window logs "Window '...' loaded its page".
#include <gtk/gtk.h>

#include "app/run.hpp"
#include "app/startup.hpp"
#include "commands/commands.hpp"
#include "memory_credential_store.hpp"
#include "platform/gtk_shell.hpp"
#include "window/windows.hpp"

using namespace revlane;

namespace {

// Brings up a real shell with three windows on GTK's activate signal and tears it down once the
// main loop ends. The struct lives in main and is filled in stages: the shell first, then the
// state built on it, then the windows. Page calls go from the shell's dispatch hook through the
// registry to the state, so the struct has to outlive the shell.
struct Bench {
    GlibMainThread main_thread;
    CommandRegistry registry = build_command_registry();
    std::unique_ptr<GtkShell> shell;
    std::unique_ptr<AppState> state;
};

void open_all(GtkApplication* application, Bench& bench) {
    const AppConfig config = AppConfig::from_environment();
    // The hooks are moved into a shell that outlives this function, so they copy the local config
    // instead of referring to it.
    GtkShellHooks hooks{
        .is_app_page = [config](std::string_view url) { return config.is_app_page(url); },
        .may_navigate = [config](std::string_view url) { return config.is_app_page(url); },
        .dispatch = [&bench](PageCall call, PageReply reply) {
            // Reads the state at call time: it is still null when this hook is made, and is set
            // before the windows are created.
            bench.registry.dispatch(*bench.state, CommandCall{call.name, call.args, call.window, call.page_url},
                                    std::move(reply));
        },
        .open_url = [](std::string, std::uint32_t, PageReply reply) { reply(false, "\"not in the benchmark\""); },
    };
    bench.shell = std::make_unique<GtkShell>(application, bench.main_thread, desktop_shell_options(config),
                                             std::move(hooks));
    PlatformServices services{
        .open_vault = []() -> expected<std::unique_ptr<CredentialStore>, VaultError> {
            return std::make_unique<testing::MemoryCredentialStore>(std::string("token"));
        },
        .main_thread = bench.main_thread,
        .shell = *bench.shell,
    };
    auto state = build_app_state(services);
    if (!state) stop_with_fatal_error(state.error().message);
    bench.state = std::move(*state);
    auto& s = *bench.state;
    // The braced list is evaluated in full first, so all three creations are tried before the
    // first error is looked at.
    for (auto created : {create_palette_window(s), create_plain_window(s, kSetupWindow),
                         create_plain_window(s, kSettingsWindow)})
        if (!created) stop_with_fatal_error(created.error().text());
    for (const char* label : {"Settings", "Setup", "Main"})
        if (auto shown = show_and_focus(s, label); !shown) stop_with_fatal_error(shown.error().text());
}

}  // namespace

int main(int argc, char** argv) {
    Bench bench;
    GtkApplication* application = gtk_application_new("dev.revlane.bench", G_APPLICATION_NON_UNIQUE);
    // The unary plus turns the captureless lambda into a plain function pointer, which G_CALLBACK
    // can cast.
    g_signal_connect(application, "activate", G_CALLBACK(+[](GtkApplication* app, gpointer data) {
                         open_all(app, *static_cast<Bench*>(data));
                     }),
                     &bench);
    int status = g_application_run(G_APPLICATION(application), argc, argv);
    bench.main_thread.close();
    // The state is null if activation never ran.
    if (bench.state) bench.state->runtime().stop();
    bench.shell.reset();
    g_object_unref(application);
    return status;
}
