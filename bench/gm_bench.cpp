// Main-thread cost of the GM client.
//  - A whole engine frame while the GM host runs with ten GM requests in flight: the handshake
//    routine plus nine routines waiting on envelope requests, the reachability watcher, the HTTP
//    step. The peer accepts connections and never answers, so nothing leaves the flight.
//  - Reading a typical handshake answer: response check, game-settings merge, remote-settings install.
// Run: build/<dir>/bench/bench_gm
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "SilentPeer.h"
#include "gm/ZalGm.h"
#include "gm/ZalGmController.h"
#include "gm/ZalGmHelper.h"
#include "gm/remote_settings/ZalGmRemoteSettings.h"
#include "platform/app/Application.h"
#include "platform/core/Debug.h"
#include "platform/core/Runtime.h"
#include "platform/http/Http.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/time/Time.h"
#include "scheduling/CoroutineController.h"

using namespace ZaltroGM;

namespace {

// A GM call as the reporting parts make it: envelope, own fields, wait in a scheduler routine.
Engine::Routine PendingGmCall(int i) {
    Engine::FormFields form = ZalGm::CreateRequest();
    form.emplace_back("playerId", std::to_string(4560484972833560305LL + i));
    form.emplace_back("pushToken", "token-" + std::to_string(i));
    auto request = ZalGm::SendRequest("updatePlayerPushAttributes", std::move(form), {.timeoutSeconds = 3600});
    co_yield request->Wait();
}

void BM_GmFrameTenRequestsInFlight(benchmark::State& state) {
    Engine::Debug::SetStderrEnabled(false);
    SilentPeer peer;
    auto dataDir = std::filesystem::temp_directory_path() / ("gm-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dataDir);
    {
        Engine::Runtime runtime(std::make_unique<Engine::RealClock>());
        Engine::PlayerPrefs::Open(dataDir);
        Engine::Application::SetReachabilityOverride(Engine::NetworkReachability::ReachableViaLocalAreaNetwork);
        ZalGmHostSettings settings;
        settings.gameId = 1001;
        settings.secretKey = "2749e2bd10e7eac24e6fed6075073d75";
        settings.baseUrl = peer.BaseUrl();
        ZaltroGames::ZalGmController::CreateHost(settings);
        for (int i = 0; i < 3; ++i) runtime.Frame(); // Start: identity, handshake under way
        for (int i = 0; i < 9; ++i)
            ZaltroCoroutine::CoroutineController::StartCoroutine(PendingGmCall(i), "pendingGmCall" + std::to_string(i));
        for (int i = 0; i < 50; ++i) runtime.Frame(); // connect and send
        if (Engine::Http::InFlight() != 10) state.SkipWithError("expected ten GM requests in flight");
        for (auto _ : state) runtime.Frame();
        state.counters["in_flight"] = static_cast<double>(Engine::Http::InFlight());
    }
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
}
BENCHMARK(BM_GmFrameTenRequestsInFlight)->Unit(benchmark::kMicrosecond);

void BM_HandshakeAnswer(benchmark::State& state) {
    Engine::Debug::SetStderrEnabled(false);
    Engine::Runtime runtime(std::make_unique<Engine::ManualClock>());
    const std::string body =
        R"({"ServerReturnCode":0,"playerId":4560484972833560305,"abTestId":1,"abTestGroup":0,)"
        R"("gameSettings":"{\"adjustFirstOpenEvent\":\"\",\"minClientVersion\":1.0,\"appStoreId\":\"com.zaltro.gaterunner\",)"
        R"(\"trackProgress\":true,\"liveTuneEnabled\":true,\"legacyMarketingEnabled\":false}",)"
        R"("serverTime":1766437200000,"settings":"{\"idfaAuthenticationOnInitialize\":true,\"idfaAuthorizationInterval\":3,)"
        R"(\"idfaAuthorizationEnabled\":true,\"idfaAuthorizationWithCustomUi\":false}","qualitySetting":8})";
    ZalGmGameSettings settings;
    for (auto _ : state) {
        Engine::Json parsed;
        bool ok = ZalGmHelper::GetServerResult(body, parsed);
        settings.CopyFrom(ZalGmGameSettings::FromJsonText(ZalGmHelper::ValueText(parsed["gameSettings"])));
        auto remote = Engine::JsonReader::Parse(ZalGmHelper::ValueText(parsed["settings"]));
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(remote);
    }
}
BENCHMARK(BM_HandshakeAnswer)->Unit(benchmark::kMicrosecond);

} // namespace
