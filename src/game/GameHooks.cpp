#include "game/GameHooks.h"

#include "platform/core/Debug.h"
#include "util/RuntimeReset.h"

namespace Game::Scripts::Controllers {

namespace {
struct Slots {
    std::function<void(GameHooks::Action)> doAfterGmHostInitialized;
    GameHooks::Action startProgress;
    std::function<void(int)> stopProgress;
    GameHooks::Action reportFirstLevelCompleted;
    GameHooks::Action stopActiveTutorial;
};
Slots g_slots;
bool g_armed = false;
// Hooks found empty at a call in this run (each is reported once).
struct Missing {
    bool doAfterGmHostInitialized = false, startProgress = false, stopProgress = false, reportFirstLevelCompleted = false,
         stopActiveTutorial = false;
};
Missing g_missing;

Slots& Arm() {
    ZaltroUtils::ResetOnShutdown(g_armed, [] {
        g_slots = Slots{};
        g_missing = Missing{};
    });
    return g_slots;
}

// The loop goes on without the hook, but what it feeds stops: said once, as an error.
void ReportMissing(bool& reported, const char* hook, const char* consequence) {
    Arm();
    if (reported) return;
    reported = true;
    Engine::Debug::LogError(std::string("GameHooks: ") + hook + " is not wired; " + consequence);
}
} // namespace

void GameHooks::SetDoAfterGmHostInitialized(std::function<void(Action)> hook) { Arm().doAfterGmHostInitialized = std::move(hook); }
void GameHooks::SetStartProgress(Action hook) { Arm().startProgress = std::move(hook); }
void GameHooks::SetStopProgress(std::function<void(int)> hook) { Arm().stopProgress = std::move(hook); }
void GameHooks::SetReportFirstLevelCompleted(Action hook) { Arm().reportFirstLevelCompleted = std::move(hook); }
void GameHooks::SetStopActiveTutorial(Action hook) { Arm().stopActiveTutorial = std::move(hook); }

void GameHooks::DoAfterGmHostInitialized(Action action) {
    // Copies: a hook may replace the slots while it runs.
    if (auto hook = g_slots.doAfterGmHostInitialized) return hook(std::move(action));
    ReportMissing(g_missing.doAfterGmHostInitialized, "DoAfterGmHostInitialized",
                  "the game starts without waiting for the GM host");
    if (action) action();
}
void GameHooks::StartProgress() {
    if (auto hook = g_slots.startProgress) return hook();
    ReportMissing(g_missing.startProgress, "StartProgress", "level starts are not reported to GM progress");
}
void GameHooks::StopProgress(int status) {
    if (auto hook = g_slots.stopProgress) return hook(status);
    ReportMissing(g_missing.stopProgress, "StopProgress", "level results are not reported to GM progress");
}
void GameHooks::ReportFirstLevelCompleted() {
    if (auto hook = g_slots.reportFirstLevelCompleted) return hook();
    ReportMissing(g_missing.reportFirstLevelCompleted, "ReportFirstLevelCompleted",
                  "the first finished level is not reported to analytics");
}
void GameHooks::StopActiveTutorial() {
    if (auto hook = g_slots.stopActiveTutorial) return hook();
    ReportMissing(g_missing.stopActiveTutorial, "StopActiveTutorial", "a running tap hint is not stopped at the level end");
}

} // namespace Game::Scripts::Controllers
