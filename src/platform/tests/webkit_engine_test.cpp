#include "platform/webkit_engine.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

namespace revlane {
namespace {

struct DefaultsCase {
    std::string list;
    EngineTuning expected;
};

class EngineDefaultsList : public ::testing::TestWithParam<DefaultsCase> {};

TEST_P(EngineDefaultsList, TurnsOffExactlyTheNamedSettings) {
    const auto& c = GetParam();
    const EngineTuning tuning = EngineTuning::from_defaults_list(c.list);
    EXPECT_EQ(tuning.cpu_rendering, c.expected.cpu_rendering);
    EXPECT_EQ(tuning.document_cache, c.expected.document_cache);
    EXPECT_EQ(tuning.no_page_cache, c.expected.no_page_cache);
    EXPECT_EQ(tuning.release_when_hidden, c.expected.release_when_hidden);
    EXPECT_EQ(tuning.quiet_when_idle, c.expected.quiet_when_idle);
    EXPECT_EQ(tuning.release_engine_heap, c.expected.release_engine_heap);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, EngineDefaultsList,
    ::testing::Values(DefaultsCase{"", {true, true, true, true, true, true}},
                      DefaultsCase{"all", {false, false, false, false, false, false}},
                      DefaultsCase{"rendering", {false, true, true, true, true, true}},
                      DefaultsCase{"cache,history", {true, false, false, true, true, true}},
                      DefaultsCase{"history,", {true, true, false, true, true, true}},
                      DefaultsCase{"release,rendering", {false, true, true, false, true, true}},
                      DefaultsCase{"monitor", {true, true, true, true, false, true}},
                      DefaultsCase{"heap", {true, true, true, true, true, false}},
                      DefaultsCase{"render,caches,heaps", {true, true, true, true, true, true}}));

// A web context needs GTK with a display; the test runs on a private Xvfb.
class EngineSettings : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }
};

TEST_F(EngineSettings, OursReachTheContextAndTheViewSettings) {
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
    WebKitWebContext* context = make_engine_context(data, EngineTuning{});
    EXPECT_EQ(webkit_web_context_get_cache_model(context), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    WebKitSettings* settings = webkit_settings_new();
    apply_engine_settings(settings, EngineTuning{});
    EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(settings), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    EXPECT_FALSE(webkit_settings_get_enable_page_cache(settings));
    g_object_unref(settings);
    g_object_unref(context);
    g_object_unref(data);
}

TEST_F(EngineSettings, TheEngineDefaultsStayWhenAllAreTurnedOff) {
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
    const EngineTuning off = EngineTuning::from_defaults_list("all");
    WebKitWebContext* context = make_engine_context(data, off);
    WebKitWebContext* plain = webkit_web_context_new();
    EXPECT_EQ(webkit_web_context_get_cache_model(context), webkit_web_context_get_cache_model(plain));
    WebKitSettings* settings = webkit_settings_new();
    WebKitSettings* defaults = webkit_settings_new();
    apply_engine_settings(settings, off);
    EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(settings),
              webkit_settings_get_hardware_acceleration_policy(defaults));
    EXPECT_EQ(webkit_settings_get_enable_page_cache(settings), webkit_settings_get_enable_page_cache(defaults));
    for (GObject* object : {G_OBJECT(settings), G_OBJECT(defaults), G_OBJECT(plain), G_OBJECT(context), G_OBJECT(data)})
        g_object_unref(object);
}

}  // namespace
}  // namespace revlane
