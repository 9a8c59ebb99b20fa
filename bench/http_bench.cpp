// Main-thread cost of the HTTP layer: one frame's step with ten requests in flight, and the cost
// of starting a request. The peer is a loopback socket that accepts (through the kernel backlog)
// and never answers, so every request stays in flight for the whole measurement.
// Run: build/<dir>/bench/bench_http
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "SilentPeer.h"
#include "platform/core/Debug.h"
#include "platform/core/Runtime.h"
#include "platform/http/Http.h"
#include "platform/time/Time.h"

using namespace Engine;

namespace {

FormFields TypicalForm() {
    return {{"clientApiVersion", "1.2"}, {"secretKey", "2749e2bd10e7eac24e6fed6075073d75"}, {"gameId", "1001"},
            {"playerId", "4560484972833560305"},
            {"progress", R"({"ProgressList":[{"stepName":"L0011","stepCount":1,"stepDuration":31.5,"status":1}]})"}};
}

void BM_FrameStepTenInFlight(benchmark::State& state) {
    Debug::SetStderrEnabled(false);
    SilentPeer peer;
    Runtime runtime(std::make_unique<RealClock>());
    std::vector<std::shared_ptr<HttpRequest>> requests;
    for (int i = 0; i < 10; ++i) requests.push_back(Http::PostForm(peer.BaseUrl() + "/updatePlayerProgress", TypicalForm(), {.timeoutSeconds = 3600}));
    for (int i = 0; i < 50; ++i) Http::Update();  // connect and send, so the loop measures the idle wait
    for (auto _ : state) Http::Update();
    if (Http::InFlight() != 10) state.SkipWithError("requests left the flight");
    state.counters["in_flight"] = static_cast<double>(Http::InFlight());
}
BENCHMARK(BM_FrameStepTenInFlight)->Unit(benchmark::kMicrosecond);

void BM_StartRequest(benchmark::State& state) {
    Debug::SetStderrEnabled(false);
    SilentPeer peer;
    Runtime runtime(std::make_unique<RealClock>());
    for (auto _ : state) {
        auto r = Http::PostForm(peer.BaseUrl() + "/updatePlayerProgress", TypicalForm());
        r->Abort();
    }
}
BENCHMARK(BM_StartRequest)->Unit(benchmark::kMicrosecond);

} // namespace
