#pragma once
// The game itself for a benchmark: started in-process as `gaterunner --offscreen --offline
// --autoplay --seed 1 --fixed-dt 0.0166` with a scratch data directory, and played to a given
// frame. The window outlives the game, so that GL objects go before the context.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "Demo.h"
#include "GameApp.h"
#include "GameScene.h"
#include "Options.h"
#include "platform/core/Debug.h"
#include "platform/core/Runtime.h"
#include "platform/render/RenderPipeline.h"

namespace GateRunnerBench {

struct GameRun {
    std::filesystem::path dataDir;
    GateRunner::WindowHost window;
    std::unique_ptr<GateRunner::GameApp> app; // null when the game did not start (`error` says why)
    std::string error;

    // `name` tells the scratch directories of concurrent benchmarks apart.
    GameRun(const std::string& name, int framesToPlay) {
        Engine::Debug::SetStderrEnabled(false);
        dataDir = std::filesystem::temp_directory_path() / ("gr-" + name + "-bench-" + std::to_string(::getpid()));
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
        for (int i = 0; i < framesToPlay; ++i) Frame();
    }
    ~GameRun() {
        if (app) app->runtime().SendQuit();
        app.reset();
        std::error_code ec;
        std::filesystem::remove_all(dataDir, ec);
    }
    GameRun(const GameRun&) = delete;
    GameRun& operator=(const GameRun&) = delete;

    // One whole game frame, as the app's own loop runs it.
    void Frame() {
        if (app->beforeFrame) app->beforeFrame();
        app->runtime().Frame();
        if (app->afterFrame) app->afterFrame();
    }
};

// Waits for the GPU, so that a frame's time includes its drawing.
inline void Sync() { (void)Engine::Graphics::ReadPixel(nullptr, 0, 0); }

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace GateRunnerBench
