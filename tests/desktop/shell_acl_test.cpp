// A page of a foreign origin inside a real webview. The program's navigation policy
// never lets one load; this test widens that policy to show the next line of defence:
// the foreign page's calls travel the real bridge and are refused by origin.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>

#include "app/startup.hpp"
#include "commands/commands.hpp"
#include "memory_credential_store.hpp"
#include "platform/gtk_shell.hpp"
#include "test_app.hpp"
#include "window/windows.hpp"

namespace revlane {
namespace {

// One record for each call that reaches the dispatch hook, in the order the calls came in. The
// first three fields are filled on arrival. `ok` and `reply` keep their defaults until the
// registry answers, so an empty `reply` marks a call still waiting.
struct Seen {
    std::string name;
    std::string page_url;
    Json args;
    bool ok = false;
    std::string reply;
};

TEST(ForeignOrigin, CallsFromAForeignPageAreRefused) {
    const auto home = testing::make_temp_directory("revlane-acl");
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);

    // NON_UNIQUE keeps the registration from handing over to another process that owns the same
    // application id. The application is registered but never run: `run_until` below turns the
    // main loop by hand.
    GtkApplication* application = gtk_application_new("dev.revlane.acltest", G_APPLICATION_NON_UNIQUE);
    ASSERT_TRUE(g_application_register(G_APPLICATION(application), nullptr, nullptr));
    GlibMainThread main_thread;
    const AppConfig config = AppConfig::from_environment();
    CommandRegistry registry = build_command_registry();
    std::vector<Seen> seen;
    // Declared empty here because the dispatch hook captures it by reference, while building it
    // needs the finished shell. The hook dereferences it, so it has to be filled before the first
    // window loads a page.
    std::unique_ptr<AppState> state;

    // A foreign page on a loopback server does what a page can with the bridge: call a
    // command, then tell what came back.
    SoupServer* server = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(
        server, nullptr,
        [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer) {
            // Static storage is required: SOUP_MEMORY_STATIC makes libsoup keep the pointer
            // without copying, and the body is sent after this handler has returned. The length
            // leaves out the terminating NUL.
            static constexpr char kPage[] =
                "<!doctype html><script>window.revlane.invoke('show_window').then("
                "v => window.revlane.invoke('report', {ok: v}), e => window.revlane.invoke('report', {err: e}));"
                "</script>";
            soup_server_message_set_status(message, 200, nullptr);
            soup_server_message_set_response(message, "text/html", SOUP_MEMORY_STATIC, kPage, sizeof kPage - 1);
        },
        nullptr, nullptr);
    // Port 0 lets the system choose a free port, so the real address is known only once the server
    // listens. It is read back below and becomes the prefix that `may_navigate` accepts.
    ASSERT_TRUE(soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr));
    GSList* uris = soup_server_get_uris(server);
    g_autofree gchar* foreign_text = g_uri_to_string(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    const std::string foreign = foreign_text;

    const auto ui = home / "ui";
    // The pages are copied so that the test configuration can be written beside them without
    // touching the source folder.
    std::filesystem::copy(REVLANE_TEST_PAGE_DIR, ui);
    g_file_set_contents((ui / "test-config.js").c_str(),
                        ("window.revlaneTest = {mode: 'navigate', url: '" + foreign + "'};").c_str(), -1, nullptr);

    // Only `may_navigate` is widened. `is_app_page` still answers from the configuration, so the
    // foreign page can load without counting as one of the program's own. The hooks hold
    // references to locals of this test, which must outlive the shell.
    GtkShellHooks hooks{
        .is_app_page = [&](std::string_view url) { return config.is_app_page(url); },
        .may_navigate = [&](std::string_view url) { return config.is_app_page(url) || url.starts_with(foreign); },
        .dispatch =
            [&](PageCall call, PageReply reply) {
                // The answer finds its record by index, since a later `push_back` may move the
                // vector's elements and would leave a reference dangling.
                auto index = seen.size();
                seen.push_back({call.name, call.page_url, call.args});
                CommandCall command{call.name, call.args, call.window, call.page_url};
                registry.dispatch(*state, std::move(command), [&, index, reply](bool ok, std::string json) {
                    // The text is copied into the record before it is moved into the page's reply;
                    // the other order would record a moved-from string.
                    seen[index].ok = ok;
                    seen[index].reply = json;
                    reply(ok, std::move(json));
                });
            },
        .open_url = [](std::string, std::uint32_t, PageReply reply) { reply(false, "\"unused\""); },
    };
    GtkShellOptions options{
        .page_scheme = config.page_scheme,
        .page_host = config.page_host,
        .pages = PageSource::from_directory(ui),
        .data_directory = home / "webkit-data",
        .cache_directory = home / "webkit-cache",
    };
    auto shell = std::make_unique<GtkShell>(application, main_thread, std::move(options), std::move(hooks));
    PlatformServices services{
        .open_vault = []() -> expected<std::unique_ptr<CredentialStore>, VaultError> {
            return std::make_unique<testing::MemoryCredentialStore>();
        },
        .main_thread = main_thread,
        .shell = *shell,
        .console = log::Console::None,
    };
    auto built = build_app_state(services);
    ASSERT_TRUE(built);
    state = std::move(*built);

    WindowOptions window;
    window.label = "Setup";
    window.title = "Welcome to Revlane";
    window.page_path = "setup";
    window.init_script = build_startup_script("setup", config.version, Settings{});
    ASSERT_TRUE(shell->create_window(window));
    auto run_until = [](const std::function<bool()>& done) {
        const auto deadline = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
        while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
        // Evaluated once more after the loop, so a condition met by the very last iteration before
        // the deadline still counts.
        return done();
    };
    // Our own page is answered; then it moves to the foreign page, whose calls are refused.
    ASSERT_TRUE(run_until([&] { return !seen.empty() && seen.back().name == "report"; }))
        << "calls seen: " << seen.size();
    // At least three: the own page's `show_window`, then the foreign page's `show_window` and its
    // `report`. Counting the refused call from the end leaves room for further calls by the own
    // page.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0].name, "show_window");
    EXPECT_EQ(seen[0].page_url, config.page_url("setup"));
    EXPECT_TRUE(seen[0].ok) << seen[0].reply;
    const auto& refused = seen[seen.size() - 2];
    EXPECT_EQ(refused.name, "show_window");
    EXPECT_TRUE(refused.page_url.starts_with(foreign)) << refused.page_url;
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.reply, "\"Command show_window not allowed by ACL\"");
    // The foreign page saw the refusal as a rejected promise carrying that text.
    EXPECT_EQ(seen.back().args, Json({{"err", "Command show_window not allowed by ACL"}}));
    // `run_until` stops as soon as the report is recorded, so this expects the refusal to arrive
    // in the same main-loop iteration as the call.
    EXPECT_EQ(seen.back().reply, "\"Command report not allowed by ACL\"");

    main_thread.close();
    state->runtime().stop();
    shell.reset();
    g_object_unref(server);
    g_object_unref(application);
    std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace revlane
