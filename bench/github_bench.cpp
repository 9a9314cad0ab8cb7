// Figures for the GitHub client: decoding cost of a full search page, sequential
// calls over one pooled connection, and latency of ordinary calls while many
// requests sit stalled at the server. Prints figures; asserts nothing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <sstream>
#include <vector>

#include "revlane/github/api_client.hpp"
#include "standin.hpp"

namespace {

using namespace revlane;
using Clock = std::chrono::steady_clock;

std::string twenty_node_search_body() {
    std::ifstream file(REVLANE_STANDIN_FIXTURES "/graphql/SearchPullRequest.json");
    std::stringstream text;
    text << file.rdbuf();
    Json fixture = parse_json(text.str()).value();
    const Json nodes = fixture["data"]["search"]["nodes"];
    Json twenty = Json::array();
    for (int i = 0; i < 20; ++i) {
        Json node = nodes[i % nodes.size()];
        node["id"] = "PR_bench_" + std::to_string(i);
        twenty.push_back(std::move(node));
    }
    fixture["data"]["search"]["nodes"] = std::move(twenty);
    return fixture.dump();
}

void BM_DecodeSearchPullRequest20(benchmark::State& state) {
    const std::string body = twenty_node_search_body();
    for (auto _ : state) {
        auto decoded = github::decode_graphql_response(github::Operation::SearchPullRequest, body);
        if (!decoded) state.SkipWithError(decoded.error().c_str());
        benchmark::DoNotOptimize(decoded);
    }
    // Iterations times body size lets the library report decoding as bytes per second as well as
    // time.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_DecodeSearchPullRequest20)->Unit(benchmark::kMicrosecond);

// Blocks until the callback has delivered the result, so a loop over this function has one call in
// flight at a time.
github::GithubResult<github::ApiResponse> homepage(github::ApiClient& client) {
    std::promise<github::GithubResult<github::ApiResponse>> promise;
    auto future = promise.get_future();
    client.homepage_query([&promise](auto result) { promise.set_value(std::move(result)); });
    return future.get();
}

void sequential_homepage_calls(testing::Standin& standin) {
    github::ApiClient client({{standin.graphql_url(), standin.rest_url()}}, "ghp_bench");
    standin.reset();
    constexpr int kCalls = 1000;
    int failures = 0;
    const auto start = Clock::now();
    // A result that holds a value counts 0 and an error counts 1, so the sum is the number of
    // failed calls.
    for (int i = 0; i < kCalls; ++i) failures += homepage(client) ? 0 : 1;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("sequential homepage: %d calls in %.2f s = %.0f calls/s, %d failed, TCP connections used: %d\n", kCalls,
                seconds, kCalls / seconds, failures, standin.stats()["connections"].get<int>());
}

// Leaves 50 homepage queries hanging, times 200 searches one after another on the same client,
// then collects the hanging ones.
void calls_beside_stalled_requests(testing::Standin& standin) {
    // A short stall time so that the stalled requests end within the benchmark.
    github::ApiClient client({{standin.graphql_url(), standin.rest_url()}, std::chrono::seconds(5)}, "ghp_bench");
    standin.reset();
    constexpr int kStalled = 50;
    Json stall = {{"match", {{"operationName", "Homepage"}}}, {"stall", true}};
    // The rule names the Homepage operation, which aims the stall at those queries and not at the
    // searches timed below.
    for (int i = 0; i < kStalled; ++i) standin.script(stall);
    std::vector<std::future<bool>> stalled;
    for (int i = 0; i < kStalled; ++i) {
        // The callback runs long after this loop pass has ended, so it shares ownership of the
        // promise. The stored value is true when the request failed.
        auto promise = std::make_shared<std::promise<bool>>();
        stalled.push_back(promise->get_future());
        client.homepage_query([promise](auto result) { promise->set_value(!result.has_value()); });
    }
    while (standin.stats()["requests"].get<int>() < kStalled) std::this_thread::sleep_for(std::chrono::milliseconds(5));

    // The server has counted at least 50 requests by now, so no search is timed before the stalled
    // ones have arrived.
    std::vector<double> latencies_ms;
    for (int i = 0; i < 200; ++i) {
        std::promise<bool> promise;
        auto future = promise.get_future();
        const auto start = Clock::now();
        client.search_repositories("lumen-works", "ferry",
                                   [&promise](auto result) { promise.set_value(result.has_value()); });
        future.get();
        latencies_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(latencies_ms.begin(), latencies_ms.end());
    // With 200 sorted samples, p50 is index 100 and p95 is index 190.
    std::printf("with %d requests stalled at the server: 200 other calls, p50 %.2f ms, p95 %.2f ms, max %.2f ms\n",
                kStalled, latencies_ms[latencies_ms.size() / 2], latencies_ms[latencies_ms.size() * 95 / 100],
                latencies_ms.back());
    int timed_out = 0;
    // Each get blocks until that request has ended, which also keeps the client alive until all
    // the stalled results are in.
    for (auto& future : stalled) timed_out += future.get() ? 1 : 0;
    std::printf("stalled requests ended with a transport error after the stall time: %d of %d\n", timed_out, kStalled);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    revlane::testing::Standin standin;
    sequential_homepage_calls(standin);
    calls_beside_stalled_requests(standin);
    return 0;
}
