/*
 * Checks the bridge between a page and the command bodies: which calls are refused and with what
 * text, on which thread a body runs, and how its outcome becomes a reply. The first test uses the
 * application's real registry, while the later ones register small commands whose bodies misbehave
 * in one chosen way. A call passes the page check, then the name lookup, then argument decoding,
 * and only then reaches its body. Whatever happens on the way, the caller is owed a single reply,
 * either a value or an error in JSON.
 */
#include <gtest/gtest.h>

#include <thread>

#include "call.hpp"
#include "commands/commands.hpp"
#include "window/window_error.hpp"

namespace revlane {
namespace {

using testing::call_command;

// The order shows in rows that break two rules at once: "nope" from a foreign page is answered
// with the ACL text, not with "not found". The look-alike row shows that a host merely beginning
// like the app's own is refused as well.
TEST(Bridge, RefusesDecodesAndFindsInAFixedOrder) {
    testing::TestApp app;
    auto registry = build_command_registry();
    struct Case {
        const char* name;
        const char* command;
        Json args;
        std::optional<std::string> page;  // nullopt: the app's own page
        bool ok;
        // Null serves as the "don't compare" marker, so a row cannot use it to demand a reply of
        // JSON null.
        Json reply;  // the error string, or nullptr when only ok matters
    };
    const Case cases[] = {
        {"unknown name", "nope", Json::object(), std::nullopt, false, "Command nope not found"},
        {"names are case-sensitive", "Get_Settings", Json::object(), std::nullopt, false,
         "Command Get_Settings not found"},
        {"foreign page", "get_settings", Json::object(), "https://example.com/", false,
         "Command get_settings not allowed by ACL"},
        {"look-alike origin", "get_settings", Json::object(), "revlane-app://app.example.com/", false,
         "Command get_settings not allowed by ACL"},
        {"refused before the name is looked up", "nope", Json::object(), "https://example.com/", false,
         "Command nope not allowed by ACL"},
        {"missing member", "update_setting", Json::object(), std::nullopt, false,
         "invalid args `params` for command `update_setting`: missing field `params`"},
        {"wrong type", "update_setting", {{"params", 5}}, std::nullopt, false,
         "invalid args `params` for command `update_setting`: invalid type: integer `5`, expected map with a single key"},
        {"arguments not an object", "update_setting", Json(nullptr), std::nullopt, false,
         "invalid args `params` for command `update_setting`: invalid type: null, expected a map"},
        {"negative interval", "update_setting", {{"params", {{"monitorInterval", -1}}}}, std::nullopt, false,
         "invalid args `params` for command `update_setting`: invalid value: integer `-1`, expected u32"},
        {"extra members are ignored", "get_settings", {{"unused", true}}, std::nullopt, true, nullptr},
        {"a command without arguments ignores the object", "get_settings", Json(nullptr), std::nullopt, true, nullptr},
    };
    for (const auto& c : cases) {
        auto result = call_command(app, registry, c.command, c.args, c.page);
        EXPECT_EQ(result.replies, 1) << c.name;
        EXPECT_EQ(result.ok, c.ok) << c.name << ": " << result.value.dump();
        if (!c.reply.is_null()) {
            EXPECT_EQ(result.value, c.reply) << c.name;
        }
    }
    // None of the refused calls reached a body: no event, no file.
    EXPECT_TRUE(app.events().empty());
    // This covers the two accepted get_settings rows too: reading the settings does not create
    // their file.
    EXPECT_FALSE(std::filesystem::exists(app.settings_file()));
}

// The thread ids tell the two modes apart: a main command must run on the thread that called
// dispatch, an async one on some other thread.
TEST(Bridge, RunsMainCommandsInPlaceAndAsyncOnesOnWorkers) {
    testing::TestApp app;
    CommandRegistry registry;
    std::thread::id main_ran_on, async_ran_on;
    registry.add<>("on_main", Runs::Main, {}, [&](CommandContext&) -> expected<void, CommandError> {
        main_ran_on = std::this_thread::get_id();
        return {};
    });
    registry.add<>("on_worker", Runs::Async, {}, [&](CommandContext&) -> expected<void, CommandError> {
        async_ran_on = std::this_thread::get_id();
        return {};
    });

    // The callback writes to this local without a lock or a wait. That works because a main
    // command replies during dispatch; an async command would race with the check below.
    std::optional<std::pair<bool, std::string>> reply;
    registry.dispatch(app.state(), {"on_main", Json::object(), "Main", app.state().config.page_url("palette")},
                      [&](bool ok, std::string json) { reply.emplace(ok, std::move(json)); });
    ASSERT_TRUE(reply) << "a main command answers before dispatch returns";
    EXPECT_TRUE(reply->first);
    EXPECT_EQ(reply->second, "null");
    EXPECT_EQ(main_ran_on, std::this_thread::get_id());

    auto result = call_command(app, registry, "on_worker");
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.value, nullptr);
    EXPECT_NE(async_ran_on, std::this_thread::get_id());
    // A default id means the body never stored one. It would also differ from this thread's id, so
    // the check above would pass without this one.
    EXPECT_NE(async_ran_on, std::thread::id{});
}

TEST(Bridge, EveryCallGetsExactlyOneReply) {
    testing::TestApp app;
    CommandRegistry registry;
    // The body returns without using its Reply, which is destroyed unanswered. The page must then
    // get an error and not wait forever.
    registry.add<>("forgets_to_reply", Runs::Async, {}, [](CommandContext&, Reply) {});
    registry.add<>("replies_twice", Runs::Async, {}, [](CommandContext&, Reply reply) {
        reply.ok(1);
        reply.ok(2);
    });
    // The exception must not escape the worker: its what() text becomes the error reply, here
    // "boom".
    registry.add<>("throws", Runs::Async, {}, [](CommandContext&) -> expected<int, CommandError> {
        throw std::runtime_error("boom");
    });
    // The name list ties JSON members to the body's parameters in order, so {"token": "abc"}
    // arrives as the string "abc". The Reply is moved into shared storage to outlive the body; the
    // emptied parameter destroyed on return must not count as a dropped call.
    registry.add<std::string>("answers_later", Runs::Async, {"token"}, [&](CommandContext& c, std::string token, Reply reply) {
        // Answered from another task, as a body waiting on the network would.
        c.state.runtime().spawn([token, reply = std::make_shared<Reply>(std::move(reply))] { reply->ok(token + "!"); });
    });

    auto dropped = call_command(app, registry, "forgets_to_reply");
    EXPECT_EQ(dropped.replies, 1);
    EXPECT_FALSE(dropped.ok);

    auto twice = call_command(app, registry, "replies_twice");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(twice.replies, 1);
    // The first answer wins: the 2 sent afterwards is discarded.
    EXPECT_EQ(twice.value, 1);

    auto thrown = call_command(app, registry, "throws");
    EXPECT_FALSE(thrown.ok);
    EXPECT_EQ(thrown.value, "boom");

    auto later = call_command(app, registry, "answers_later", {{"token", "abc"}});
    EXPECT_TRUE(later.ok);
    EXPECT_EQ(later.value, "abc!");
}

// Covers both forms an error can take: most kinds reply with a formatted string, while the JSON
// kind replies with its stored value. The second half sends that value through dispatch to show
// that its structure survives the whole way.
TEST(CommandError, TextsAndTheJsonVariant) {
    EXPECT_EQ(CommandError::delete_token().to_reply(), "unable to delete token");
    EXPECT_EQ(CommandError::stop_job("monitor_pr", "not running").to_reply(), "failed to stop job <monitor_pr> : not running");
    EXPECT_EQ(CommandError::invalid_shortcut("unknown key `Foo`").to_reply(), "invalid shortcut: unknown key `Foo`");
    EXPECT_EQ(CommandError::from(WindowError{WindowError::Kind::NotFound, "Settings", "Window not found in manager"})
                  .to_reply(),
              "window not found 'Settings'. Window not found in manager");
    EXPECT_EQ(CommandError::from(VaultError{"Object does not exist"}).to_reply(), "Object does not exist");

    // A structured error reaches the page as the value itself, not as its text.
    const Json validation = {{"errors", {{"email", {"is invalid"}}}}};
    auto error = CommandError::json(validation);
    // The text is a fixed phrase without the details, so anything that passes on text() in place
    // of to_reply() loses the validation errors.
    EXPECT_EQ(error.text(), "json error");
    EXPECT_EQ(error.to_reply(), validation);

    testing::TestApp app;
    CommandRegistry registry;
    registry.add<>("validate", Runs::Async, {},
                   [&](CommandContext&) -> expected<void, CommandError> { return unexpected(CommandError::json(validation)); });
    auto result = call_command(app, registry, "validate");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.value, validation);
}

}  // namespace
}  // namespace revlane
