// Gameplay: one simulation frame of the longest level with all six worlds driving, and ten minutes
// of autoplay over the five levels, headless (null renderer), on the manual clock.
//   bench_gameplay --benchmark_filter=Frame
//   bench_gameplay --benchmark_filter=Autoplay
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>

#include "game/GameComponents.h"
#include "game/GameplayComponents.h"
#include "game/LevelBehaviour.h"
#include "game/PlayerData.h"
#include "game/PlayerStats.h"
#include "game/autoplay/AutoplayBot.h"
#include "game/input/InputController.h"
#include "game/track/LevelBuilder.h"
#include "game/worlds/MultiWorldController.h"
#include "game/worlds/WorldController.h"
#include "game/vehicles/MultiPlayerController.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Runtime.h"
#include "platform/input/Input.h"
#include "platform/prefs/ProtectedPrefs.h"
#include "platform/render/Camera.h"
#include "platform/resources/Resources.h"
#include "platform/spline/SplineFollower.h"
#include "platform/time/Time.h"
#include <unistd.h>

using namespace Engine;
using namespace CpiTemplate::Game::Scripts;
using ::Game::Scripts::Controllers::LevelBehaviour;

namespace {
constexpr double FrameDt = 0.0166;

struct Session {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("gr-gameplay-bench-" + std::to_string(::getpid()));
    std::unique_ptr<Runtime> rt;
    Session() {
        Debug::SetStderrEnabled(false);
        std::filesystem::create_directories(dir);
        rt = std::make_unique<Runtime>(std::make_unique<ManualClock>(FrameDt));
        ProtectedPrefs::Open(dir);
        Plugins::KelStats::PlayerStats::Initialize(::Game::Scripts::Models::PlayerData::Stats());
        ::Game::Scripts::Controllers::RegisterGameComponents();
        RegisterGameplayComponents();
        auto* cam = CreateGameObject("Main Camera");
        cam->SetTag("MainCamera");
        cam->AddComponent<Camera>();
    }
    ~Session() {
        rt.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    GameObject* Load(int level) {
        auto tmpl = Resources::Load("Levels/Level_" + std::to_string(level));
        GameObject* go = Resources::Instantiate(tmpl);
        go->GetComponent<LevelBehaviour>()->Initialize(nullptr);
        return go;
    }
};
} // namespace

// The longest level: tap, then hold; every world's vehicle drives, the armed gate's portals render.
static void BM_FrameLongestLevel(benchmark::State& state) {
    Session s;
    GameObject* level = nullptr;
    MultiWorldController* multi = nullptr;
    ScriptedPointer pointer;
    // A fresh level driven up to speed: tap, then hold.
    auto start = [&] {
        if (level) DestroyImmediate(level);
        if (pointer.pressed()) pointer.Release();
        level = s.Load(5);
        multi = level->GetComponentInChildren<MultiWorldController>();
        s.rt->Frame();
        pointer.PressAt({270, 300});
        s.rt->Frame();
        pointer.Release();
        s.rt->Frame();
        pointer.PressAt({270, 300});
        for (int i = 0; i < 200; ++i) s.rt->Frame();
    };
    start();
    long frames = 0;
    double components = 0, active = 0;
    for (auto _ : state) {
        s.rt->Frame();
        ++frames;
        if (frames % 1000 == 0) {
            components += static_cast<double>(FindObjectsOfType<Component>(true).size());
            active += static_cast<double>(FindObjectsOfType<Component>(false).size());
        }
        auto* player = multi->CurrentActiveWorld()->GetMultiPlayerController();
        if (player->SplineController()->distance > 1000 || player->EndReached()) {
            state.PauseTiming(); // the end of the track: the same level again from its start
            start();
            state.ResumeTiming();
        }
    }
    state.counters["worlds"] = static_cast<double>(multi->AllWorlds().size());
    double samples = static_cast<double>(std::max(1L, frames / 1000));
    state.counters["components"] = components / samples;
    state.counters["active_components"] = active / samples;
}
BENCHMARK(BM_FrameLongestLevel)->Unit(benchmark::kMicrosecond);

// 600 s of clock time at 0.0166 s a frame: the bot plays the five levels in turn (a level that
// ends is replaced by the next one, lost ones are replayed), as the game loop would.
static void BM_Autoplay600s(benchmark::State& state) {
    for (auto _ : state) {
        Session s;
        AutoplayBot::Install();
        int level = 1, won = 0;
        bool ended = false, success = false;
        LevelBehaviour::Completed.Subscribe([&](bool ok) { ended = true; success = ok; });
        GameObject* current = s.Load(level);
        const long frames = static_cast<long>(600.0 / FrameDt);
        for (long f = 0; f < frames; ++f) {
            s.rt->Frame();
            if (ended) {
                ended = false;
                if (success) { ++won; level = level % 5 + 1; }
                DestroyImmediate(current);
                current = s.Load(level);
            }
        }
        state.counters["levels_won"] = won;
        state.counters["coins"] = ::Game::Scripts::Models::PlayerData::CurrencyAmount();
    }
}
BENCHMARK(BM_Autoplay600s)->Unit(benchmark::kSecond)->Iterations(1);
