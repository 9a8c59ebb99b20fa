#pragma once
// Top-level game flow, one per app: brings the game up when the first scene starts, waits for the
// GM host, then turns the level loop — curtain in, level built and started, curtain out; at the
// level end the end-of-level panel, progress, level counter, next level — for as long as the app
// runs. Pause and quit flush the player's stats.
#include <functional>

#include "util/RuntimeReset.h"
#include "util/SingletonBehaviour.h"
#include "util/ZalLog.h"

namespace Game::Scripts::Controllers {

class GameController : public ZaltroUtils::SingletonBehaviour<GameController> {
public:
    // Carries the new value of IsInitialized.
    static inline ZaltroUtils::StaticEvent<bool> Initialized;
    // Someone could not afford something (the coin bar shakes).
    static inline ZaltroUtils::StaticEvent<> InsufficientFundOccured;

    bool IsInitialized() const { return _isInitialized; }
    // A change stores the value and raises Initialized; setting the same value does nothing.
    void SetIsInitialized(bool value);

    // Sets IsInitialized, then loads the first level.
    void InitializeGame();
    // One turn of the loop: curtain in, level built behind it, curtain out.
    void LoadMiniGame();
    // Runs `action` now when initialized, otherwise once when Initialized(true) is raised.
    void DoAfterInitialized(std::function<void()> action);
    void OnGameStarted();
    void OnGameEnded(bool success);
    // Raises InsufficientFundOccured if anybody listens.
    static void InsufficientFunds();

    ZaltroLog::ZalLog Log{"GameController", ZaltroLog::DebugLevels::Info};

protected:
    void OnAwake() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;
    void OnDestroy() override;

private:
    bool _isInitialized = false;
};

} // namespace Game::Scripts::Controllers
