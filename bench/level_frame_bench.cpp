// Render cost of the real level frame, offscreen GL at 540x960 (Mesa software rasteriser): the game
// is started in-process as `gaterunner --offscreen --offline --autoplay --seed 1 --fixed-dt 0.0166`
// and played 650 frames, to the moment the armed gate of level 1 is in view (the README's gate
// picture). Then the same frame is rendered again and again: with the door views, and with them
// switched off (the main camera's portal driver disabled, so the doors show their last view).
// The "Reference" variants render the way the renderer did before its pass restrictions (full-size
// view passes with the copy, the sky first, every UI graphic and mesh each frame), in the same run.
// Run it also with LP_NUM_THREADS=2 (two rasteriser threads, as on a two-core laptop).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "GameRun.h"
#include "portals/MainCamera.h"

using namespace Engine;
using GateRunnerBench::Median;
using GateRunnerBench::Sync;

namespace {

struct LevelRun : GateRunnerBench::GameRun {
    LevelRun() : GameRun("level", 650) {}
    Core::MainCamera* driver() const {
        return app ? app->runtime().FindObjectOfType<Core::MainCamera>() : nullptr;
    }
};

LevelRun& Level() {
    static LevelRun run;
    return run;
}

// One rendering of the frame with the current settings, drawing included, timed after one that is
// not (it clears what the previous settings left in the view textures).
double TimedFrameMs() {
    RenderPipeline::RenderFrame();
    Sync();
    auto t0 = std::chrono::steady_clock::now();
    RenderPipeline::RenderFrame();
    Sync();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// A benchmark of the level frame that switches the door views: the main camera's portal driver
// (null, and the benchmark skipped, without the game or the driver) and the renderer's options set
// to the reference or to every restriction; both are put back when it ends.
struct DoorViewsBench {
    Core::MainCamera* driver = nullptr;
    RenderOptions saved;
    DoorViewsBench(benchmark::State& state, bool reference) {
        LevelRun& level = Level(); // the first one starts the game
        saved = RenderOptions::Current();
        if (!level.app) { state.SkipWithError(("the game did not start: " + level.error).c_str()); return; }
        driver = level.driver();
        if (!driver) { state.SkipWithError("no portal driver on the main camera"); return; }
        RenderOptions::Set(reference ? RenderOptions::Reference() : RenderOptions{});
    }
    ~DoorViewsBench() {
        if (driver) driver->SetEnabled(true);
        RenderOptions::Set(saved);
    }
};

void Run(benchmark::State& state, bool doorViews, bool reference) {
    DoorViewsBench bench(state, reference);
    Core::MainCamera* driver = bench.driver;
    if (!driver) return;
    driver->SetEnabled(doorViews);
    for (int i = 0; i < 3; ++i) RenderPipeline::RenderFrame(); // uploads and view textures
    Sync();
    long draws = 0, cams = 0, frames = 0;
    for (auto _ : state) {
        RenderPipeline::RenderFrame();
        Sync();
        draws += RenderStats::frame().drawCalls;
        cams += RenderStats::frame().cameraRenders;
        ++frames;
    }
    state.counters["camera_renders"] = static_cast<double>(cams) / frames;
    state.counters["draw_calls"] = static_cast<double>(draws) / frames;
}

// Door views on and off, frame by frame in turn, so that a machine shared with other work slows
// both alike: the medians of each and their ratio.
void RunInTurn(benchmark::State& state, bool reference) {
    DoorViewsBench bench(state, reference);
    Core::MainCamera* driver = bench.driver;
    if (!driver) return;
    std::vector<double> on, off;
    for (auto _ : state) {
        for (bool views : {true, false}) {
            driver->SetEnabled(views);
            (views ? on : off).push_back(TimedFrameMs());
        }
    }
    const double a = Median(on), b = Median(off);
    state.counters["views_on_ms"] = a;
    state.counters["views_off_ms"] = b;
    state.counters["ratio"] = b > 0 ? a / b : 0;
}
} // namespace

static void BM_LevelFrameGateInView(benchmark::State& s) { Run(s, true, false); }
static void BM_LevelFrameDoorViewsOff(benchmark::State& s) { Run(s, false, false); }
static void BM_LevelFrameGateInViewReference(benchmark::State& s) { Run(s, true, true); }
static void BM_LevelFrameDoorViewsOffReference(benchmark::State& s) { Run(s, false, true); }
BENCHMARK(BM_LevelFrameGateInView)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LevelFrameDoorViewsOff)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LevelFrameGateInViewReference)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LevelFrameDoorViewsOffReference)->Unit(benchmark::kMillisecond)->MinTime(2.0);
static void BM_LevelFrameInTurn(benchmark::State& s) { RunInTurn(s, false); }
static void BM_LevelFrameInTurnReference(benchmark::State& s) { RunInTurn(s, true); }
BENCHMARK(BM_LevelFrameInTurn)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_LevelFrameInTurnReference)->Unit(benchmark::kMillisecond)->MinTime(3.0);
// What one restriction buys: the level frame (door views on) with every restriction and with all
// but that one, frame by frame in turn. 0 clipViewPasses, 1 copyOnlyWhenRead, 2 skyAfterOpaque,
// 3 skipInvisibleUi, 4 keepUnchangedUi, 5 skipWhiteTexture.
static void BM_LevelFrameWithoutOneInTurn(benchmark::State& state) {
    LevelRun& level = Level();
    if (!level.app) { state.SkipWithError(("the game did not start: " + level.error).c_str()); return; }
    const RenderOptions saved = RenderOptions::Current();
    RenderOptions without;
    bool* flags[] = {&without.clipViewPasses, &without.copyOnlyWhenRead, &without.skyAfterOpaque,
                     &without.skipInvisibleUi, &without.keepUnchangedUi, &without.skipWhiteTexture};
    *flags[state.range(0)] = false;
    std::vector<double> all, allButOne;
    for (auto _ : state) {
        for (bool full : {true, false}) {
            RenderOptions::Set(full ? RenderOptions{} : without);
            (full ? all : allButOne).push_back(TimedFrameMs());
        }
    }
    RenderOptions::Set(saved);
    state.counters["all_ms"] = Median(all);
    state.counters["without_ms"] = Median(allButOne);
    state.counters["saves_ms"] = Median(allButOne) - Median(all);
}
BENCHMARK(BM_LevelFrameWithoutOneInTurn)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->MinTime(3.0);
