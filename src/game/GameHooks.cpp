/*
 * Forwards calls from the game flow to callables the app has put into slots. Setters fill the
 * slots, and each call runs its slot if filled, or else logs an error once and falls back. Slots
 * and the already-reported flags sit together in one per-run state object, so a new run starts
 * with both empty.
 */
#include "game/GameHooks.h"

#include "platform/core/Debug.h"
#include "platform/core/Runtime.h"

namespace Game::Scripts::Controllers {

namespace {
struct Slots {
    std::function<void(GameHooks::Action)> doAfterGmHostInitialized;
    GameHooks::Action startProgress;
    std::function<void(int)> stopProgress;
    GameHooks::Action reportFirstLevelCompleted;
    GameHooks::Action stopActiveTutorial;
};
// Hooks found empty at a call in this run (each is reported once).
struct Missing {
    // One flag per slot. Filling or clearing a slot does not touch its flag, so a slot reported
    // once stays quiet for the rest of the run.
    bool doAfterGmHostInitialized = false, startProgress = false, stopProgress = false, reportFirstLevelCompleted = false,
         stopActiveTutorial = false;
};
// The run's wiring.
struct HooksState {
    Slots slots;
    Missing missing;
};
// Fetched anew at each use rather than kept in a static reference, which would tie the hooks to a
// single run's state.
HooksState& S() { return Engine::RunState<HooksState>(); }
Slots& Arm() { return S().slots; }

// The loop goes on without the hook, but what it feeds stops: said once, as an error.
void ReportMissing(bool& reported, const char* hook, const char* consequence) {
    // The flag is passed by reference and belongs to the calling hook, so one missing hook does
    // not silence the others.
    if (reported) return;
    reported = true;
    Engine::Debug::LogError(std::string("GameHooks: ") + hook + " is not wired; " + consequence);
}
} // namespace

// The setters replace what was there; an empty function clears the slot and brings the fallback
// back.
void GameHooks::SetDoAfterGmHostInitialized(std::function<void(Action)> hook) { Arm().doAfterGmHostInitialized = std::move(hook); }
void GameHooks::SetStartProgress(Action hook) { Arm().startProgress = std::move(hook); }
void GameHooks::SetStopProgress(std::function<void(int)> hook) { Arm().stopProgress = std::move(hook); }
void GameHooks::SetReportFirstLevelCompleted(Action hook) { Arm().reportFirstLevelCompleted = std::move(hook); }
void GameHooks::SetStopActiveTutorial(Action hook) { Arm().stopActiveTutorial = std::move(hook); }

void GameHooks::DoAfterGmHostInitialized(Action action) {
    // Copies: a hook may replace the slots while it runs.
    if (auto hook = S().slots.doAfterGmHostInitialized) return hook(std::move(action));
    // Reached only with an empty slot, since the branch above returns. The action must still run,
    // because GameController starts the whole level loop from it.
    ReportMissing(S().missing.doAfterGmHostInitialized, "DoAfterGmHostInitialized",
                  "the game starts without waiting for the GM host");
    if (action) action();
}
void GameHooks::StartProgress() {
    // Assigning to the slot during the call would destroy the callable that is running, so here
    // too a copy is called.
    if (auto hook = S().slots.startProgress) return hook();
    ReportMissing(S().missing.startProgress, "StartProgress", "level starts are not reported to GM progress");
}
void GameHooks::StopProgress(int status) {
    if (auto hook = S().slots.stopProgress) return hook(status);
    ReportMissing(S().missing.stopProgress, "StopProgress", "level results are not reported to GM progress");
}
void GameHooks::ReportFirstLevelCompleted() {
    if (auto hook = S().slots.reportFirstLevelCompleted) return hook();
    ReportMissing(S().missing.reportFirstLevelCompleted, "ReportFirstLevelCompleted",
                  "the first finished level is not reported to analytics");
}
void GameHooks::StopActiveTutorial() {
    // Called at each level end, so without the flag an empty slot would log an error for each
    // level played.
    if (auto hook = S().slots.stopActiveTutorial) return hook();
    ReportMissing(S().missing.stopActiveTutorial, "StopActiveTutorial", "a running tap hint is not stopped at the level end");
}

} // namespace Game::Scripts::Controllers
