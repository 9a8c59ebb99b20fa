// Main-thread cost of the HTTP layer: one frame's step with ten requests in flight, and the cost
// of starting a request. The peer is a loopback socket that accepts (through the kernel backlog)
// and never answers, so every request stays in flight for the whole measurement.
// Run: build/<dir>/bench/bench_http
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/core/Debug.h"
#include "platform/core/Runtime.h"
#include "platform/http/Http.h"
#include "platform/time/Time.h"

using namespace Engine;

namespace {

// A listening loopback socket that never accepts: connections complete in the backlog, requests
// are buffered by the kernel, no answer ever comes.
struct SilentPeer {
    int fd = -1;
    int port = 0;
    SilentPeer() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 64) != 0)
            throw std::runtime_error("cannot listen on loopback");
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~SilentPeer() { ::close(fd); }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port) + "/updatePlayerProgress"; }
};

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
    for (int i = 0; i < 10; ++i) requests.push_back(Http::PostForm(peer.Url(), TypicalForm(), {.timeoutSeconds = 3600}));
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
        auto r = Http::PostForm(peer.Url(), TypicalForm());
        r->Abort();
    }
}
BENCHMARK(BM_StartRequest)->Unit(benchmark::kMicrosecond);

} // namespace
