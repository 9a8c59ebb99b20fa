// What the small motions (coin spin and sparkle, gate bursts, camera shake) cost a whole game
// frame, simulation and offscreen GL drawing (540x960, Mesa's software rasteriser), next to the
// same frames with them off. The game is started in-process as `gaterunner --offscreen --offline
// --autoplay --seed 1 --fixed-dt 0.0166` and played from frame 300 (coins in view, the first gate
// ahead) in blocks of 40 frames, motions on and off in turn, so that other work on the machine
// slows both alike; a block's first 10 frames (sparkles starting or fading) are not counted.
// Reported: the median frame time of each and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "GameRun.h"
#include "game/feel/Motions.h"

using namespace Engine;
using CpiTemplate::Game::Scripts::MotionSettings;
using GateRunnerBench::GameRun;
using GateRunnerBench::Median;

namespace {

void BM_GameFrameMotionsOnAndOff(benchmark::State& state) {
    GameRun run("feel", 300);
    if (!run.app) { state.SkipWithError(("the game did not start: " + run.error).c_str()); return; }
    std::vector<double> on, off;
    for (auto _ : state) {
        for (bool motions : {true, false}) {
            MotionSettings::SetQualityLevel(motions ? 10 : MotionSettings::MinQualityForMotions - 1);
            for (int i = 0; i < 40; ++i) {
                auto t0 = std::chrono::steady_clock::now();
                run.Frame();
                GateRunnerBench::Sync(); // the frame's drawing done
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
