#pragma once
// Where the game flow calls into libraries that sit beside the game library (GM client, analytics,
// tutorials). The app fills these slots at start-up; an empty slot does the least its library
// allows, so the level loop turns without them, and its first call in a run logs one error naming
// the hook and what stops without it (the shipped game wires all five):
//
//   DoAfterGmHostInitialized  the GM host's "run now or once ready" (empty: runs the action at once)
//   StartProgress             level start record of the GM progress module (empty: nothing)
//   StopProgress(status)      level end record, 1 won / 0 lost (empty: nothing)
//   ReportFirstLevelCompleted analytics event of the first level finished (empty: nothing)
//   StopActiveTutorial        ends the running hint (empty: nothing)
//
// The slots are state of the current run (Engine::RunState): each run (and test) wires its own.
#include <functional>

namespace Game::Scripts::Controllers {

struct GameHooks {
    using Action = std::function<void()>;

    static void SetDoAfterGmHostInitialized(std::function<void(Action)> hook);
    static void SetStartProgress(Action hook);
    static void SetStopProgress(std::function<void(int status)> hook);
    static void SetReportFirstLevelCompleted(Action hook);
    static void SetStopActiveTutorial(Action hook);

    static void DoAfterGmHostInitialized(Action action);
    static void StartProgress();
    static void StopProgress(int status);
    static void ReportFirstLevelCompleted();
    static void StopActiveTutorial();
};

} // namespace Game::Scripts::Controllers
