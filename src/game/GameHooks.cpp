#include "game/GameHooks.h"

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

Slots& Arm() {
    ZaltroUtils::ResetOnShutdown(g_armed, [] { g_slots = Slots{}; });
    return g_slots;
}
} // namespace

void GameHooks::SetDoAfterGmHostInitialized(std::function<void(Action)> hook) { Arm().doAfterGmHostInitialized = std::move(hook); }
void GameHooks::SetStartProgress(Action hook) { Arm().startProgress = std::move(hook); }
void GameHooks::SetStopProgress(std::function<void(int)> hook) { Arm().stopProgress = std::move(hook); }
void GameHooks::SetReportFirstLevelCompleted(Action hook) { Arm().reportFirstLevelCompleted = std::move(hook); }
void GameHooks::SetStopActiveTutorial(Action hook) { Arm().stopActiveTutorial = std::move(hook); }

void GameHooks::DoAfterGmHostInitialized(Action action) {
    // Copies: a hook may replace the slots while it runs.
    if (auto hook = g_slots.doAfterGmHostInitialized) hook(std::move(action));
    else if (action) action();
}
void GameHooks::StartProgress() {
    if (auto hook = g_slots.startProgress) hook();
}
void GameHooks::StopProgress(int status) {
    if (auto hook = g_slots.stopProgress) hook(status);
}
void GameHooks::ReportFirstLevelCompleted() {
    if (auto hook = g_slots.reportFirstLevelCompleted) hook();
}
void GameHooks::StopActiveTutorial() {
    if (auto hook = g_slots.stopActiveTutorial) hook();
}

} // namespace Game::Scripts::Controllers
