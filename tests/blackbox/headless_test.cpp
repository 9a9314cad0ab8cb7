// The backend as a black box: the headless host over pipes, in a session of its own.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/settings.hpp"
#include "headless.hpp"

namespace revlane {
namespace {

using testing::HeadlessHost;

// These tests drive the backend through HeadlessHost: a test starts a host with the options it
// needs, sends requests tagged with an id, reads the reply for that id, and ends with finish(),
// which must return 0. Events are kept apart from replies and read through events(), while replies
// that arrive during the shutdown are read through late_replies(). The cases cover the first
// window, settings and their file, malformed or refused requests, deep links and the shutdown with
// calls still open. Where a request is meant to fail, a good get_settings call often follows to
// show that the host still works.
TEST(Headless, SignedOutStartShowsOnlyTheHiddenSetupWindow) {
    HeadlessHost host({});
    host.send({{"id", 1}, {"inspect", "windows"}});
    auto windows = host.reply(1)["ok"];
    // An ASSERT, because the lines below index the first window.
    ASSERT_EQ(windows.size(), 1u) << windows.dump();
    EXPECT_EQ(windows[0]["label"], "Setup");
    EXPECT_EQ(windows[0]["title"], "Welcome to Revlane");
    EXPECT_EQ(windows[0]["width"], 800);
    EXPECT_EQ(windows[0]["height"], 600);
    EXPECT_EQ(windows[0]["visible"], false);
    EXPECT_EQ(host.finish(), 0);
}

TEST(Headless, AStoredTokenLeadsToTheHiddenPalette) {
    // The token is not checked with GitHub: its presence decides.
    HeadlessHost host({.stored_token = "ghp_revoked_long_ago"});
    host.send({{"id", "w"}, {"inspect", "windows"}});
    auto windows = host.reply("w")["ok"];
    ASSERT_EQ(windows.size(), 1u) << windows.dump();
    EXPECT_EQ(windows[0]["label"], "Main");
    EXPECT_EQ(windows[0]["palette"], true);
    EXPECT_EQ(windows[0]["visible"], false);
    EXPECT_EQ(host.finish(), 0);
}

TEST(Headless, UpdateSettingAnnouncesWritesAndReplies) {
    HeadlessHost host({});
    host.send({{"id", 1}, {"cmd", "update_setting"}, {"args", {{"params", {{"theme", "dark"}}}}}});
    auto reply = host.reply(1);
    EXPECT_EQ(reply["ok"]["theme"], "dark");
    // The event must be on record by the time the reply has been read, and there must be exactly
    // one.
    ASSERT_EQ(host.events().size(), 1u);
    EXPECT_EQ(to_compact(host.events()[0]), R"({"event":"ThemeChanged","payload":{"themeChanged":"dark"}})");
    // Defaults with one change. Comparing the whole text of the file also checks that the other
    // settings were written with their default values.
    Settings expected;
    expected.theme = Theme::Dark;
    EXPECT_EQ(testing::read_file_text(host.settings_path()), expected.to_file_text());
    EXPECT_EQ(host.finish(), 0);
}

TEST(Headless, MalformedLinesGetAnErrorAndTheHostGoesOn) {
    HeadlessHost host({});
    // In order: no JSON at all, JSON that is not an object (an array, a number), an object without
    // `cmd`, a `cmd` of the wrong type, and a `window` of the wrong type. The first three have no
    // id to answer to and still get an `err`.
    const char* bad_lines[] = {"not json", "[1,2]", "42", R"({"id":7})", R"({"id":8,"cmd":3})",
                               R"({"id":9,"cmd":"get_settings","window":5})"};
    // send() builds its line from a Json value, so broken text has to go through send_raw().
    for (const char* line : bad_lines) host.send_raw(line);
    int errors = 0;
    // One line is read for each line sent. Nothing is asserted about which error belongs to which
    // line.
    for (std::size_t i = 0; i < std::size(bad_lines); ++i) {
        auto line = host.next();
        ASSERT_TRUE(line);
        EXPECT_TRUE(line->contains("err")) << line->dump();
        ++errors;
    }
    host.send({{"id", 10}, {"cmd", "get_settings"}});
    EXPECT_EQ(host.reply(10)["ok"]["monitorInterval"], 20);
    EXPECT_EQ(host.finish(), 0);
}

TEST(Headless, MembersOfTheWrongTypeGetTheirErrorOrAreDropped) {
    HeadlessHost host({});
    struct Case {
        const char* line;
        const char* error;  // nullptr: no id to answer, so no reply at all
    };
    const Case cases[] = {
        {R"({"id":1,"inspect":5})", "invalid request: `inspect`: invalid type: integer `5`, expected a string"},
        {R"({"id":2,"inspect":["windows"]})", "invalid request: `inspect`: invalid type: sequence, expected a string"},
        {R"({"id":3,"inspect":"everything"})", "invalid request: unknown `inspect` \"everything\""},
        {R"({"id":4,"cmd":"get_settings","origin":7})",
         "invalid request: `origin`: invalid type: integer `7`, expected a string"},
        {R"({"id":5,"cmd":{"name":"get_settings"}})", "invalid request: `cmd`: invalid type: map, expected a string"},
        {R"({"inspect":true})", nullptr},
        {R"({"cmd":"get_settings","window":[]})", nullptr},
        {R"({"id":6})", "invalid request: `cmd`: missing field `cmd`"},
    };
    // Everything is sent before anything is read, and the replies are expected in the order of
    // sending. Of the eight cases two have no id, so six errors must come and then the reply to id
    // 99. An unexpected answer to one of the two would take the next one's place and fail the
    // comparison.
    for (const Case& c : cases) host.send_raw(c.line);
    host.send({{"id", 99}, {"cmd", "get_settings"}});
    for (const Case& c : cases) {
        if (!c.error) continue;
        SCOPED_TRACE(c.line);
        auto line = host.next();
        ASSERT_TRUE(line) << "the host ended";
        // value() gives an empty string when there is no `err`, so a reply that succeeded fails
        // the comparison with its text shown.
        EXPECT_EQ(line->value("err", ""), c.error) << line->dump();
    }
    // The requests without an id were dropped: the next line is the answer to the good call.
    auto good = host.next();
    ASSERT_TRUE(good);
    EXPECT_EQ((*good)["id"], 99) << good->dump();
    EXPECT_EQ((*good)["ok"]["monitorInterval"], 20);
    EXPECT_EQ(host.finish(), 0);
}

TEST(Headless, RefusesForeignPagesAndUnknownCommands) {
    HeadlessHost host({});
    // get_settings is answered elsewhere in these tests when no origin is given, so here the
    // origin is what gets it refused.
    host.send({{"id", 1}, {"cmd", "get_settings"}, {"origin", "https://attacker.example/"}});
    EXPECT_EQ(host.reply(1)["err"], "Command get_settings not allowed by ACL");
    host.send({{"id", 2}, {"cmd", "definitely_not_a_command"}});
    EXPECT_EQ(host.reply(2)["err"], "Command definitely_not_a_command not found");
    EXPECT_EQ(host.finish(), 0);
}

TEST(Headless, AnUnreadableSettingsFileNeverStopsStartUp) {
    // An empty file, bytes that are not UTF-8, a truncated object, valid JSON that is not an
    // object, and an object with a single member. The last must give the plain defaults as well.
    const char* files[] = {"", "\xff\xfe", "{\"theme\":", "[]", "{\"theme\":\"dark\"}"};
    for (const char* content : files) {
        // A new host for each content, since the file is handed over with the start options.
        HeadlessHost host({.settings_file = std::string(content)});
        host.send({{"id", 1}, {"cmd", "get_settings"}});
        EXPECT_EQ(to_compact(host.reply(1)["ok"]), to_compact(Settings{}.to_json())) << content;
        EXPECT_EQ(testing::read_file_text(host.settings_path()), content) << "the file is left as it was";
        EXPECT_EQ(host.finish(), 0);
    }
}

TEST(Headless, DeepLinkPayloadsThatAreNotUrlArraysChangeNothing) {
    HeadlessHost host({});
    // A bare string, where an array of strings is wanted. The next line sends an array, but of
    // numbers.
    host.send({{"deeplink", "revlane://github/auth-callback?code=1"}});
    host.send({{"deeplink", {1, 2}}});
    host.send({{"deeplink", {"revlane://github/auth-callback?code=1&state=2"}}});
    host.send({{"id", 1}, {"cmd", "get_settings"}});
    auto reply = host.reply(1);
    EXPECT_TRUE(reply.contains("ok"));
    // Only the well-formed payload reaches the sign-in, which has no attempt pending.
    std::vector<Json> events = host.events();
    // The event may have arrived before the reply above, in which case it is already in the list,
    // or it may still be on its way. Reading goes on only while the list is empty.
    while (events.empty()) {
        auto line = host.next();
        ASSERT_TRUE(line) << "no event";
        if (line->contains("event")) events.push_back(*line);
    }
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(to_compact(events[0]),
              R"({"event":"AuthMessage","payload":{"authMessage":{"msg":"failed to authenticated: pending auth state missing","ok":false}}})");
    // Remembered as a count and not assumed to be one, so the comparison holds whether or not
    // next() adds the lines it returns to events().
    const auto seen_before_end = host.events().size();
    EXPECT_EQ(host.finish(), 0);
    EXPECT_EQ(host.events().size(), seen_before_end) << "nothing more after the one message";
}

TEST(Headless, WaitsForCallsInFlightAtEndOfInput) {
    HeadlessHost host({});
    for (int i = 0; i < 20; ++i)
        host.send({{"id", i}, {"cmd", "update_setting"}, {"args", {{"params", {{"monitorInterval", i}}}}}});
    // An empty line after the calls. With exactly 20 late replies expected below, it must not get
    // an answer of its own.
    host.send_raw("");
    EXPECT_EQ(host.finish(), 0);
    // No reply was read before finish(), so all 20 are expected among those collected while the
    // host shut down.
    ASSERT_EQ(host.late_replies().size(), 20u);
    for (const auto& reply : host.late_replies()) EXPECT_TRUE(reply.contains("ok")) << reply.dump();
    // Every call answered before the exit: the file holds a complete record.
    EXPECT_TRUE(Settings::parse(testing::read_file_text(host.settings_path())));
}

}  // namespace
}  // namespace revlane
