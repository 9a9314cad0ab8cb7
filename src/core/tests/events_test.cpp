/*
 * Checks the exact outward form of application events and how the emitter hands them on. The first
 * test compares the name and the compact JSON text of sample events; the second gives an emitter a
 * recording sink and looks at what the sink received and what was logged when delivery was
 * impossible.
 */
#include <gtest/gtest.h>

#include "core/events.hpp"
#include "log_capture.hpp"

namespace revlane {
namespace {

TEST(AppEvent, NamesAndOneMemberPayloads) {
    struct Case {
        AppEvent event;
        const char* name;
        const char* payload;
    };
    // Payloads are compared as text, so member order and explicit nulls count: "current_version"
    // comes before "version", and a missing msg appears as null rather than being left out.
    const Case cases[] = {
        {AuthMessage{std::nullopt, true}, "AuthMessage", R"({"authMessage":{"msg":null,"ok":true}})"},
        {AuthMessage{"state mismatch", false}, "AuthMessage", R"({"authMessage":{"msg":"state mismatch","ok":false}})"},
        {Theme::Dark, "ThemeChanged", R"({"themeChanged":"dark"})"},
        {SettingChanged::monitor_interval(5), "SettingChanged", R"({"settingChanged":{"monitorInterval":5}})"},
        {UpdateInstalled{std::nullopt, "0.0.1", "0.0.2", std::nullopt}, "UpdateInstalled",
         R"({"updateInstalled":{"body":null,"current_version":"0.0.1","version":"0.0.2","date":null}})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(event_name(c.event), c.name);
        EXPECT_EQ(to_compact(event_payload(c.event)), c.payload);
    }
}

class RecordingSink : public EventSink {
public:
    expected<void, std::string> broadcast(std::string_view name, const std::string& payload) override {
        // A refused event is not recorded, so sent holds accepted events only; the error text is
        // what the log line must end with.
        if (fail) return unexpected(std::string("webview gone"));
        sent.emplace_back(std::string(name), payload);
        return {};
    }
    bool fail = false;
    std::vector<std::pair<std::string, std::string>> sent;
};

TEST(EventEmitter, SendsCompactPayloadsAndLogsFailures) {
    EventEmitter emitter;
    RecordingSink sink;
    testing::LogCapture log;

    emitter.emit(Theme::Light);  // no shell yet: lost, and logged
    EXPECT_TRUE(log.contains("failed to emit event: "));

    emitter.attach(&sink);
    emitter.emit(Theme::Light);
    ASSERT_EQ(sink.sent.size(), 1u);
    EXPECT_EQ(sink.sent[0], std::make_pair(std::string("ThemeChanged"), std::string(R"({"themeChanged":"light"})")));

    sink.fail = true;
    emitter.emit(Theme::Dark);
    EXPECT_TRUE(log.contains("failed to emit event: webview gone"));
}

}  // namespace
}  // namespace revlane
