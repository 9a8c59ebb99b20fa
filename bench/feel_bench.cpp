// What the small motions (coin spin and sparkle, gate bursts, camera shake) cost a whole game
// frame, simulation and offscreen GL drawing (540x960, Mesa's software rasteriser), next to the
// same frames with them off. The game is started in-process as `gaterunner --offscreen --offline
// --autoplay --seed 1 --fixed-dt 0.0166` and played from frame 300 (coins in view, the first gate
// ahead) in blocks of 40 frames, motions on and off in turn, so that other work on the machine
// slows both alike; a block's first 10 frames (sparkles starting or fading) are not counted.
// Reported: the median frame time of each and their ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "Demo.h"
#include "GameApp.h"
#include "GameScene.h"
#include "Options.h"
#include "game/feel/Motions.h"
#include "platform/core/Debug.h"
#include "platform/core/Runtime.h"
#include "platform/render/RenderPipeline.h"

using namespace Engine;
using CpiTemplate::Game::Scripts::MotionSettings;

namespace {

struct GameRun {
    std::filesystem::path dataDir;
    GateRunner::WindowHost window; // outlives the game, so that GL objects go before the context
    std::unique_ptr<GateRunner::GameApp> app;
    std::string error;

    GameRun() {
        Debug::SetStderrEnabled(false);
        dataDir = std::filesystem::temp_directory_path() / ("gr-feel-bench-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dataDir);
        std::vector<std::string> args = {"gaterunner", "--offscreen", "--offline", "--autoplay", "--seed", "1",
                                         "--fixed-dt", "0.0166", "--data-dir", dataDir.string()};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        GateRunner::ParseResult parsed = GateRunner::ParseOptions(static_cast<int>(argv.size()), argv.data());
        if (parsed.exitCode >= 0) { error = parsed.message; return; }
        if (!window.Open(parsed.options, &error)) return;
        app = std::make_unique<GateRunner::GameApp>(parsed.options);
        GateRunner::AddRunSteps(*app);
        if (!app->Start(&error)) { app.reset(); return; }
        window.Bind(*app);
        for (int i = 0; i < 300; ++i) Frame();
    }
    ~GameRun() {
        if (app) app->runtime().SendQuit();
        app.reset();
        std::error_code ec;
        std::filesystem::remove_all(dataDir, ec);
    }
    void Frame() {
        if (app->beforeFrame) app->beforeFrame();
        app->runtime().Frame();
        if (app->afterFrame) app->afterFrame();
    }
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_GameFrameMotionsOnAndOff(benchmark::State& state) {
    GameRun run;
    if (!run.app) { state.SkipWithError(("the game did not start: " + run.error).c_str()); return; }
    std::vector<double> on, off;
    for (auto _ : state) {
        for (bool motions : {true, false}) {
            MotionSettings::SetQualityLevel(motions ? 10 : MotionSettings::MinQualityForMotions - 1);
            for (int i = 0; i < 40; ++i) {
                auto t0 = std::chrono::steady_clock::now();
                run.Frame();
                (void)Graphics::ReadPixel(nullptr, 0, 0); // the frame's drawing done
                double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                if (i >= 10) (motions ? on : off).push_back(ms);
            }
        }
    }
    const double a = Median(on), b = Median(off);
    state.counters["motions_on_ms"] = a;
    state.counters["motions_off_ms"] = b;
    state.counters["ratio"] = b > 0 ? a / b : 0;
}

} // namespace

// Twenty rounds of 80 frames: frames 300 to 1900 of level 1, which lasts about 2500.
BENCHMARK(BM_GameFrameMotionsOnAndOff)->Unit(benchmark::kMillisecond)->Iterations(20);
