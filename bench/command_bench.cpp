// What the command bridge costs: decode, dispatch and encode of get_settings, with
// the body on a worker thread and the reply handed back.
#include <benchmark/benchmark.h>

#include <atomic>

#include "commands/commands.hpp"
#include "test_app.hpp"

namespace {

void BM_get_settings_round_trip(benchmark::State& bench) {
    revlane::testing::TestApp app;
    auto registry = revlane::build_command_registry();
    const std::string origin = app.state().config.page_url("palette");
    for (auto _ : bench) {
        std::atomic<bool> done{false};
        std::string reply;
        revlane::CommandCall call{"get_settings", revlane::Json::object(), "Main", origin};
        registry.dispatch(app.state(), std::move(call), [&](bool, std::string json) {
            reply = std::move(json);
            done.store(true, std::memory_order_release);
        });
        while (!done.load(std::memory_order_acquire)) {
        }
        benchmark::DoNotOptimize(reply);
    }
}
BENCHMARK(BM_get_settings_round_trip)->UseRealTime();

void BM_update_setting_decode_only(benchmark::State& bench) {
    revlane::testing::TestApp app;
    auto registry = revlane::build_command_registry();
    const std::string origin = app.state().config.page_url("palette");
    // A malformed argument stops at decoding: the cost of the checks alone.
    for (auto _ : bench) {
        std::string reply;
        revlane::CommandCall call{"update_setting", {{"params", {{"monitorInterval", -1}}}}, "Main", origin};
        registry.dispatch(app.state(), std::move(call), [&](bool, std::string json) { reply = std::move(json); });
        benchmark::DoNotOptimize(reply);
    }
}
BENCHMARK(BM_update_setting_decode_only);

}  // namespace

BENCHMARK_MAIN();
