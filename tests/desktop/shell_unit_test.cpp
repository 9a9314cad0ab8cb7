// The parts of the desktop shell that need no display: page files, launch arguments,
// and the window operations over the in-memory shell.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "app/local_instance.hpp"
#include "app/run.hpp"
#include "commands/commands.hpp"
#include "platform/gtk_page_source.hpp"
#include "platform/gtk_shell.hpp"
#include "platform/page_message.hpp"
#include "test_app.hpp"
#include "window/windows.hpp"

namespace revlane {
namespace {

using testing::TestApp;

// Builds a fresh page folder for each test: an entry page at the top, two files under `assets`,
// and a text file next to that folder. A test picks either level as the root of its source, which
// decides whether the entry page and `secret.txt` lie inside or outside it.
class PageSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = testing::make_temp_directory("revlane-pages");
        write("index.html", "<!doctype html>entry");
        write("assets/app-1.js", "export {}");
        write("assets/font.woff2", "wOF2");
        write("secret.txt", "outside");  // stands for a file beside the UI folder
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    void write(const std::string& relative, const std::string& text) {
        std::filesystem::create_directories((m_dir / relative).parent_path());
        // The temporary stream is closed at the end of this statement, so the whole text is on
        // disk before a source reads it.
        std::ofstream(m_dir / relative) << text;
    }
    static std::string text_of(const PageFile& file) {
        // GBytes data carries a length and need not end in NUL, so the string is built from both.
        // It is a copy and stays valid after the file is gone.
        gsize size = 0;
        auto* data = static_cast<const char*>(g_bytes_get_data(file.bytes, &size));
        return std::string(data, size);
    }
    std::filesystem::path m_dir;
};

TEST_F(PageSourceTest, PagePathsGetTheEntryPageAndFilesTheirOwnType) {
    // Joining with an empty name adds a trailing slash, so this also covers a root folder written
    // that way.
    auto source = PageSource::from_directory(m_dir / "");
    struct Case {
        const char* path;
        const char* body;
        const char* type;
    };
    // Paths whose last part has no extension get the entry page at any depth, which lets the page
    // do its own routing. The last case shows that doubled slashes and `.` parts are resolved
    // first: `//assets/./font.woff2` reads `assets/font.woff2`.
    for (const Case& c : {
             Case{"/", "<!doctype html>entry", "text/html; charset=utf-8"},
             Case{"/palette", "<!doctype html>entry", "text/html; charset=utf-8"},
             Case{"/settings/deep/route", "<!doctype html>entry", "text/html; charset=utf-8"},
             Case{"/assets/app-1.js", "export {}", "text/javascript; charset=utf-8"},
             Case{"//assets/./font.woff2", "wOF2", "font/woff2"},
         }) {
        SCOPED_TRACE(c.path);
        auto file = source.read(c.path);
        ASSERT_TRUE(file) << file.error();
        EXPECT_EQ(text_of(*file), c.body);
        EXPECT_EQ(file->content_type, c.type);
        EXPECT_EQ(file->is_html, std::string_view(c.type).starts_with("text/html"));
    }
}

TEST_F(PageSourceTest, MissingAssetsAndEscapesAreRefused) {
    // With `assets` as the root, `secret.txt` is a real file one level up. Both `/../secret.txt`
    // and `/x/../../secret.txt` would resolve to it, so their refusal can't be put down to a
    // missing file. The entry page is outside this root too.
    auto source = PageSource::from_directory(m_dir / "assets");
    for (const char* path : {"/missing.js", "/assets/missing.css", "/../secret.txt", "/x/../../secret.txt"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(source.read(path));
    }
    EXPECT_FALSE(source.has_entry_page());
}

TEST(PageSourceResource, TheEmbeddedUiServesPagesAndFiles) {
    auto source = PageSource::from_resource("/dev/revlane/app/ui");
    ASSERT_TRUE(source.has_entry_page());
    auto page = source.read("/palette");
    ASSERT_TRUE(page) << page.error();
    EXPECT_TRUE(page->is_html);
    auto script = source.read("/bridge-test.js");
    ASSERT_TRUE(script) << script.error();
    EXPECT_EQ(script->content_type, "text/javascript; charset=utf-8");
    // This source does have an entry page, so the failure shows that a missing file with an
    // extension isn't answered with the entry page's HTML.
    EXPECT_FALSE(source.read("/test-config.js"));
}

// What the pages may load: their own scheme, and images from the avatar host of the
// GitHub the program talks to.
TEST(PagePolicy, PagesLoadFromTheirOwnSchemeAndImagesFromTheAvatarHost) {
    struct Case {
        const char* graphql;
        const char* web;
        std::vector<std::string> image_sources;
    };
    // Public GitHub needs the shared avatar host alone. A loopback endpoint adds its origin with
    // the port kept and the path dropped. When both endpoints name the same other host, that host
    // is listed once, followed by its `avatars.` subdomain. The lists are compared in order.
    const Case cases[] = {
        {"https://api.github.com/graphql", "https://github.com", {"https://avatars.githubusercontent.com"}},
        {"http://127.0.0.1:4321/graphql", "https://github.com",
         {"https://avatars.githubusercontent.com", "http://127.0.0.1:4321"}},
        {"https://ghe.example.com/api/graphql", "https://ghe.example.com",
         {"https://avatars.githubusercontent.com", "https://ghe.example.com", "https://avatars.ghe.example.com"}},
    };
    for (const auto& c : cases) {
        AppConfig config;
        config.endpoints.graphql_endpoint = c.graphql;
        config.endpoints.web_url = c.web;
        EXPECT_EQ(desktop_shell_options(config).image_sources, c.image_sources) << c.graphql;
    }

    // The sources are joined with spaces after `data:` and affect `img-src` alone; the other
    // directives are fixed text.
    EXPECT_EQ(page_content_security_policy({"https://avatars.githubusercontent.com", "http://127.0.0.1:4321"}),
              "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self'; "
              "img-src 'self' data: https://avatars.githubusercontent.com http://127.0.0.1:4321; connect-src 'self'; "
              "frame-src 'none'; object-src 'none'");
}

TEST(LaunchArguments, OnlyRevlaneUrlsBecomeTheDeepLinkPayload) {
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> payload;
    };
    for (const Case& c : {
             Case{{}, std::nullopt},
             Case{{"--flag", "https://github.com/", "file.txt"}, std::nullopt},
             Case{{"revlane://github/auth-callback?code=1&state=a%20b"},
                  R"(["revlane://github/auth-callback?code=1&state=a%20b"])"},
             Case{{"REVLANE://x", "mailto:a@b", "revlane://b"}, R"(["REVLANE://x","revlane://b"])"},
         }) {
        EXPECT_EQ(deep_link_payload(c.arguments), c.payload);
    }
}

// A restart runs the program as the user started it, but the revlane:// URLs of that
// first launch were delivered once and are not replayed.
TEST(LaunchArguments, ARestartKeepsAllButTheRevlaneUrls) {
    struct Case {
        std::vector<std::string> command_line;
        std::vector<std::string> restart;
    };
    // The first entry is the program itself and is kept whatever it looks like, so `{"--settings",
    // "--quit"}` becomes `{"--settings"}`: there the first is a program name and only the second
    // an option. Unknown options and other URLs stay in place.
    for (const Case& c : {
             Case{{"/usr/bin/revlane"}, {"/usr/bin/revlane"}},
             Case{{"revlane", "--flag", "https://github.com/"}, {"revlane", "--flag", "https://github.com/"}},
             Case{{"/usr/bin/revlane", "revlane://github/auth-callback?code=1&state=x"}, {"/usr/bin/revlane"}},
             Case{{"revlane", "REVLANE://x", "--flag", "revlane://b"}, {"revlane", "--flag"}},
             Case{{"revlane://odd-program-name", "revlane://b"}, {"revlane://odd-program-name"}},
             // Settings were opened once; a restart after an update does not open them again.
             Case{{"/usr/bin/revlane", "--settings"}, {"/usr/bin/revlane"}},
             Case{{"--settings", "--quit"}, {"--settings"}},
         }) {
        EXPECT_EQ(restart_arguments(c.command_line), c.restart);
    }
}

TEST(LaunchArguments, OptionsChooseWhatALaunchDoes) {
    struct Case {
        std::vector<std::string> arguments;
        LaunchAction action;
    };
    // Quit wins over opening the settings, and a revlane URL beside an option changes nothing.
    // Options match as whole words, so `--settingsx` and a bare `quit` fall through to showing the
    // app.
    for (const Case& c : {
             Case{{}, LaunchAction::ShowApp},
             Case{{"revlane://github/auth-callback?code=1"}, LaunchAction::ShowApp},
             Case{{"--settings"}, LaunchAction::OpenSettings},
             Case{{"revlane://x", "--settings"}, LaunchAction::OpenSettings},
             Case{{"--settings", "--quit"}, LaunchAction::Quit},
             Case{{"--quit"}, LaunchAction::Quit},
             Case{{"--settingsx", "quit"}, LaunchAction::ShowApp},
         }) {
        EXPECT_EQ(launch_action(c.arguments), c.action) << ::testing::PrintToString(c.arguments);
    }
}

TEST(LaunchArguments, TheTokenIsTheOneTheDisplayUnderstands) {
    struct Case {
        bool wayland;
        const char* activation_token;
        const char* startup_id;
        const char* chosen;
    };
    // Each display type prefers its own token, the activation token on Wayland and the startup id
    // otherwise. If the preferred one is empty the other is used, and two empty ones give an empty
    // result.
    for (const Case& c : {
             Case{true, "wl", "x11", "wl"},
             Case{false, "wl", "x11", "x11"},
             Case{true, "", "x11", "x11"},
             Case{false, "wl", "", "wl"},
             Case{true, "", "", ""},
         }) {
        EXPECT_EQ(activation_token_for(c.wayland, c.activation_token, c.startup_id), c.chosen)
            << c.wayland << " " << c.activation_token << " " << c.startup_id;
    }
}

TEST(LaunchArguments, SurviveTheSocketEncoding) {
    // The arguments are chosen to strain the encoding: quotes inside a URL, an empty argument that
    // must not vanish, and non-ASCII text with a newline.
    const Launch launch{"7f1c", {"revlane://a?x=\"1\"&y=%20", "", "ü\n"}};
    EXPECT_EQ(decode_launch(encode_launch(launch)), launch);
    // Both fields are required and typed: the id must be a non-empty string and the arguments an
    // array of strings. One wrong element refuses the whole launch.
    for (const char* text : {"{\"a\":1}", "[\"x\"]", R"({"launch":"a","arguments":[1]})",
                             R"({"launch":5,"arguments":[]})", R"({"launch":"","arguments":[]})",
                             R"({"launch":"a"})", R"({"arguments":[]})"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(decode_launch(text));
    }
}

TEST(PageMessage, MalformedMessagesBecomeErrorTexts) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Text that isn't a JSON object gets the general message; after that the error names the field
    // at fault. A field that is absent and one of the wrong type read differently, and `null`
    // counts as a wrong type, not as absent. An unknown `kind` is quoted back.
    for (const Case& c : {
             Case{"", "invalid bridge message"},
             Case{"[1]", "invalid bridge message"},
             Case{R"({"id":1})", "invalid bridge message: `kind`: missing field `kind`"},
             Case{R"({"kind":5,"id":1})", "invalid bridge message: `kind`: invalid type: integer `5`, expected a string"},
             Case{R"({"kind":null})", "invalid bridge message: `kind`: invalid type: null, expected a string"},
             Case{R"({"kind":"open_url","url":5})",
                  "invalid bridge message: `url`: invalid type: integer `5`, expected a string"},
             Case{R"({"kind":"open_url","url":{"a":1}})",
                  "invalid bridge message: `url`: invalid type: map, expected a string"},
             Case{R"({"kind":"open_url"})", "invalid bridge message: `url`: missing field `url`"},
             Case{R"({"kind":"invoke","name":["get_settings"]})",
                  "invalid bridge message: `name`: invalid type: sequence, expected a string"},
             Case{R"({"kind":"teleport"})", "unknown bridge message `teleport`"},
         }) {
        SCOPED_TRACE(c.text);
        auto decoded = decode_page_message(c.text);
        // Has to stop the case here, since `error()` may be read only when the result holds no
        // value.
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error(), c.error);
    }
}

TEST(PageMessage, WellFormedMessagesDecode) {
    auto call = decode_page_message(R"({"kind":"invoke","name":"get_settings","args":{"a":1},"id":3})");
    ASSERT_TRUE(call) << call.error();
    ASSERT_TRUE(std::holds_alternative<PageCall>(*call));
    EXPECT_EQ(std::get<PageCall>(*call).name, "get_settings");
    EXPECT_EQ(std::get<PageCall>(*call).args, Json({{"a", 1}}));
    auto open = decode_page_message(R"({"kind":"open_url","url":"https://example.test/","id":0})");
    ASSERT_TRUE(open) << open.error();
    EXPECT_EQ(std::get<PageOpenUrl>(*open).url, "https://example.test/");
    // Hiding a window decodes without an `id`, unlike the two messages above, which carry one.
    auto hide = decode_page_message(R"({"kind":"hide_window"})");
    ASSERT_TRUE(hide) << hide.error();
    EXPECT_TRUE(std::holds_alternative<PageHideWindow>(*hide));
}

// The lock-file path, used when there is no session bus: a running instance and the
// launches that reach it through its socket.
class LocalInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = testing::make_temp_directory("revlane-instance");
        // The first claim on an empty folder becomes the primary. Its handler records each launch
        // it is given, so `m_received` holds one entry per launch that ran.
        auto claim = LocalInstance::claim(m_dir, {}, [this](std::vector<std::string> arguments) {
            m_received.push_back(std::move(arguments));
        });
        ASSERT_TRUE(claim) << claim.error();
        ASSERT_EQ(claim->outcome, LocalInstance::Outcome::Primary);
        m_primary = std::move(claim->instance);
    }
    void TearDown() override {
        // The primary goes first, while its folder still exists. Its handler writes to
        // `m_received`, which is declared later and would otherwise be destroyed before it.
        m_primary.reset();
        std::filesystem::remove_all(m_dir);
    }
    // Runs `send` on a thread of its own (it waits for the confirmation) while this
    // thread runs the primary's main loop.
    template <class Fn>
    auto while_serving(Fn send) {
        // Optional because the result type needs no default constructor this way; it is filled
        // before `done` is set.
        std::optional<decltype(send())> result;
        std::atomic<bool> done = false;
        std::thread sender([&] {
            result = send();
            done = true;
        });
        const auto deadline = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
        while (!done && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
        // The join waits for the sender even when the deadline ended the loop, so `result` is set
        // when it is read below.
        sender.join();
        return std::move(*result);
    }
    std::filesystem::path m_dir;
    std::unique_ptr<LocalInstance> m_primary;
    std::vector<std::vector<std::string>> m_received;
};

TEST_F(LocalInstanceTest, ALaunchSentAgainRunsOnce) {
    const Launch launch{"launch-1", {"revlane://github/auth-callback?code=1"}};
    for (int i = 0; i < 3; ++i) {
        auto sent = while_serving([&] { return forward_launch(m_dir, launch); });
        // A repeat is confirmed like the first send, so a sender that missed a confirmation can
        // safely try again.
        EXPECT_TRUE(sent) << sent.error();
    }
    auto other = while_serving([&] { return forward_launch(m_dir, Launch{"launch-2", {}}); });
    EXPECT_TRUE(other) << other.error();
    // Three sends of the first launch leave one entry. The second launch has no arguments and is
    // still delivered, as an empty list.
    EXPECT_EQ(m_received, (std::vector<std::vector<std::string>>{launch.arguments, {}}));
}

// The second claim gets a handler that ignores its input, so the arguments can be recorded only by
// the primary's handler.
TEST_F(LocalInstanceTest, ASecondClaimForwardsItsArgumentsOnce) {
    auto claim = while_serving([&] { return LocalInstance::claim(m_dir, {"revlane://b"}, [](auto) {}); });
    ASSERT_TRUE(claim) << claim.error();
    EXPECT_EQ(claim->outcome, LocalInstance::Outcome::Forwarded);
    EXPECT_EQ(m_received, (std::vector<std::vector<std::string>>{{"revlane://b"}}));
}

TEST_F(LocalInstanceTest, AnOversizedArgumentListIsRefusedAtOnce) {
    // Nothing serves the socket here: a sender that tried it would wait for a
    // confirmation that never comes.
    auto claim = LocalInstance::claim(m_dir, {std::string(70 * 1024, 'x')}, [](auto) {});
    ASSERT_FALSE(claim);
    EXPECT_NE(claim.error().find("too long"), std::string::npos) << claim.error();
    EXPECT_TRUE(m_received.empty());
}

// A command call from a page of the given window, answered through the main loop.
struct Answer {
    // Tells a call still waiting from one that was refused, as `ok` is false in both cases.
    bool done = false;
    bool ok = false;
    std::string json;
};

// Without a `page_url` the call comes from the settings page's address, whatever the window, so it
// passes the origin check. An empty string is not replaced: it is sent on as the page's address.
Answer call(TestApp& app, const CommandRegistry& registry, const std::string& name, const std::string& window,
            std::optional<std::string> page_url = std::nullopt) {
    // Shared with the callback, which may still run after the wait below has timed out and this
    // function has returned.
    auto answer = std::make_shared<Answer>();
    CommandCall call{name, Json::object(), window, page_url.value_or(app.state().config.page_url("settings"))};
    registry.dispatch(app.state(), call, [answer](bool ok, std::string json) {
        answer->ok = ok;
        answer->json = std::move(json);
        answer->done = true;
    });
    EXPECT_TRUE(app.run_main_until([&] { return answer->done; }));
    return *answer;
}

// Returns null when no window has the label. The pointer leads into a static snapshot that the
// next call replaces, so it must not be kept: look the window up again after each change.
const MemoryShell::Window* window_of(TestApp& app, const std::string& label) {
    static std::vector<MemoryShell::Window> windows;
    windows = app.shell().windows();
    for (const auto& w : windows)
        if (w.options.label == label) return &w;
    return nullptr;
}

TEST(ShowWindow, ShowsAndFocusesTheCallingWindow) {
    TestApp app;
    ASSERT_TRUE(run_setup_step(app.state()));
    auto registry = build_command_registry();
    auto answer = call(app, registry, "show_window", "Setup");
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.json, "null");
    ASSERT_NE(window_of(app, "Setup"), nullptr);
    EXPECT_TRUE(window_of(app, "Setup")->visible);
    EXPECT_TRUE(window_of(app, "Setup")->focused);
}

TEST(ShowWindow, AClosedWindowIsNotFound) {
    TestApp app;
    ASSERT_TRUE(run_setup_step(app.state()));
    // Closing the setup window removes it from the shell, whereas closing the palette, tested
    // below, only hides it.
    app.shell().close("Setup");
    auto registry = build_command_registry();
    auto answer = call(app, registry, "show_window", "Setup");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, R"("window not found 'Setup'. Window not found in manager")");
}

TEST(ShowWindow, PagesOfAnyOtherOriginAreRefused) {
    TestApp app;
    ASSERT_TRUE(run_setup_step(app.state()));
    auto registry = build_command_registry();
    // Scheme and host are varied separately. Among the cases are a host that merely begins with
    // `app`, the scheme used for deep links, and addresses with no host at all.
    for (const char* url : {"http://127.0.0.1:8080/setup", "revlane-app://other/setup", "revlane-app://app.evil/x",
                            "revlane://app/setup", "about:blank", ""}) {
        SCOPED_TRACE(url);
        auto answer = call(app, registry, "show_window", "Setup", url);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.json, R"("Command show_window not allowed by ACL")");
    }
    // The window is still hidden, so the refusal came before the command had any effect.
    EXPECT_FALSE(window_of(app, "Setup")->visible);
}

TEST(Palette, ShowAppNeverTogglesAndCloseOnlyHides) {
    TestApp app(std::string("token"));
    ASSERT_TRUE(run_setup_step(app.state()));
    ASSERT_FALSE(window_of(app, "Main")->visible);
    // The second round matters: the palette is already visible then, and a toggle would hide it.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(show_app(app.state()));
        EXPECT_TRUE(window_of(app, "Main")->visible);
        EXPECT_TRUE(window_of(app, "Main")->focused);
    }
    app.shell().close("Main");
    ASSERT_NE(window_of(app, "Main"), nullptr);
    EXPECT_FALSE(window_of(app, "Main")->visible);
}

TEST(AfterSignIn, CreatesThePaletteHiddenAndBringsTheSetupWindowForward) {
    TestApp app;
    ASSERT_TRUE(run_setup_step(app.state()));
    after_sign_in(app.state());
    ASSERT_NE(window_of(app, "Main"), nullptr);
    // The new palette stays hidden, so the focus remains with the setup window.
    EXPECT_FALSE(window_of(app, "Main")->visible);
    EXPECT_TRUE(window_of(app, "Setup")->visible);
    EXPECT_TRUE(window_of(app, "Setup")->focused);
}

TEST(StartupScript, InsertsSettingsAsJsonAndTheOtherValuesAsTheyAre) {
    Settings settings;
    // The quote in the shortcut shows that settings are escaped as JSON: `ctrl+"` comes out as
    // `"ctrl+\""`. The view and the version are placed between quotes unescaped, so callers must
    // pass values without quotes or backslashes.
    settings.global_shortcut = "ctrl+\"";
    const auto script = build_startup_script("palette", "0.0.1", settings);
    // The comparison is exact, so the order of the settings' keys and the indentation are part of
    // what is checked.
    EXPECT_EQ(script,
              "\n        globalThis.currentView = \"palette\";\n        globalThis.appVersion = \"0.0.1\";\n"
              "        globalThis.settings = {\"theme\":\"system\",\"globalShortcut\":\"ctrl+\\\"\",\"autoUpdate\":true,"
              "\"displayRateLimit\":false,\"monitorPullRequests\":true,\"monitorInterval\":20};\n        ");
}

}  // namespace
}  // namespace revlane
