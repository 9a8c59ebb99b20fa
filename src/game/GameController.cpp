/*
 * Drives the level loop through events and callbacks rather than an update method. Awake opens the
 * loading panel and waits for the host hook, which leads to the first LoadMiniGame. Each turn
 * subscribes to GameStarted and GameEnded, and each handler unsubscribes itself when it runs, so a
 * turn is handled once. OnGameEnded settles the result, releases the level and calls LoadMiniGame
 * again, which closes the loop.
 */
#include "game/GameController.h"

#include <memory>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "game/CrossfadeBehaviour.h"
#include "game/GameContentTypes.h"
#include "game/GameHooks.h"
#include "game/InGameController.h"
#include "game/PlayerData.h"
#include "game/PlayerStats.h"
#include "navigation/Nav.h"
#include "navigation/PanelManager.h"
#include "platform/core/Debug.h"
#include "platform/input/Input.h"

namespace Game::Scripts::Controllers {

using Models::GameContentTypes;
using Models::PlayerData;
using Plugins::KelStats::PlayerStats;
using ZaltroNavigation::Nav;

void GameController::OnAwake() {
    PlayerStats::Initialize(PlayerData::Stats());
    Engine::Input::SetMultiTouchEnabled(false);
    // The loading panel is opened before the hook is called: with an empty slot the hook runs its
    // action at once, and the level loop starts inside this call.
    if (auto* panels = Nav::Panel()) panels->Open(GameContentTypes::LoadingPanel);
    else Engine::Debug::LogError("GameController: no PanelManager in the scene");
    Engine::Ref<GameController> self(this);
    GameHooks::DoAfterGmHostInitialized([self] {
        if (self) self->InitializeGame();
    });
}

void GameController::SetIsInitialized(bool value) {
    if (_isInitialized == value) return;
    // Stored before the event is raised, because the handlers made by DoAfterInitialized read
    // IsInitialized and would otherwise ignore the raise.
    _isInitialized = value;
    if (Initialized.HasSubscribers()) Initialized.Raise(value);
}

void GameController::InitializeGame() {
    SetIsInitialized(true);
    LoadMiniGame();
}

void GameController::LoadMiniGame() {
    Helpers::CrossfadeBehaviour* curtain = Helpers::CrossfadeBehaviour::Instance();
    // Captures nothing and looks up the instances when it runs, since the fade may finish much
    // later than this call.
    auto buildLevel = [] {
        if (InGameController* game = InGameController::Instance())
            game->Initialize([] {
                if (auto* c = Helpers::CrossfadeBehaviour::Instance()) c->EndTransition();
            });
    };
    // Both handlers are in place before the level can start: the build waits for the fade.
    if (curtain) curtain->BeginTransition(buildLevel);
    InGameController::GameStarted.Subscribe(this, &GameController::OnGameStarted);
    InGameController::GameEnded.Subscribe(this, &GameController::OnGameEnded);
    // Without a curtain the build runs right here, so it has to come after the subscriptions or
    // GameStarted could be missed.
    if (!curtain) {
        Engine::Debug::LogError("GameController: no CrossfadeBehaviour in the scene");
        buildLevel();
    }
}

void GameController::DoAfterInitialized(std::function<void()> action) {
    if (_isInitialized) {
        if (action) action();
        return;
    }
    // The handler needs the token that Subscribe returns only after the handler exists; the shared
    // cell lets it read the token later.
    auto token = std::make_shared<Engine::EventToken>(0);
    Engine::Ref<GameController> self(this);
    *token = Initialized.Subscribe([self, token, action = std::move(action)](bool) {
        // A change to false raises the event too; the handler then stays subscribed and waits for
        // true.
        if (!self || !self->IsInitialized()) return;
        // Unsubscribed before the action runs, so a later false and true again cannot run it
        // twice.
        Initialized.Unsubscribe(*token);
        if (action) action();
    });
}

void GameController::OnGameStarted() {
    InGameController::GameStarted.Unsubscribe(this, &GameController::OnGameStarted);
    Log.Info("Level " + std::to_string(PlayerData::PlayerLevel()) + " started");
#if defined(__GLIBC__)
    // The level played before is gone by now: its freed heap goes back to the system, so the
    // game's memory follows the level being played, not the largest one played so far.
    malloc_trim(0);
#endif
    GameHooks::StartProgress();
}

void GameController::OnGameEnded(bool success) {
    InGameController::GameEnded.Unsubscribe(this, &GameController::OnGameEnded);
    Log.Info("Level " + std::to_string(PlayerData::PlayerLevel()) + (success ? " won" : " lost"));
    if (!PlayerData::FirstLevelCompleted()) {
        GameHooks::ReportFirstLevelCompleted();
        PlayerData::SetFirstLevelCompleted(true);
    }
    GameHooks::StopProgress(success ? 1 : 0);
    // Raised only after the log and the progress record, so both belong to the level just played.
    // A win on level 4 logs 4 and the next turn builds 5; a loss builds 4 again.
    if (success) PlayerData::SetPlayerLevel(PlayerData::PlayerLevel() + 1);
    // Must precede LoadMiniGame, because InGameController::Initialize overwrites its reference to
    // the current level without releasing it.
    if (InGameController* game = InGameController::Instance()) game->Dispose();
    if (auto* panels = Nav::Panel()) panels->Close();
    LoadMiniGame();
}

void GameController::InsufficientFunds() {
    if (InsufficientFundOccured.HasSubscribers()) InsufficientFundOccured.Raise();
}

void GameController::OnApplicationPause(bool paused) {
    if (paused && PlayerStats::IsInitialized()) PlayerStats::SaveDirtyStats();
}

void GameController::OnDestroy() {
    // The events are static and outlive this object, so subscriptions of an unfinished turn are
    // dropped here.
    InGameController::GameStarted.Unsubscribe(this, &GameController::OnGameStarted);
    InGameController::GameEnded.Unsubscribe(this, &GameController::OnGameEnded);
}

void GameController::OnApplicationQuit() {
    if (PlayerStats::IsInitialized()) PlayerStats::SaveDirtyStats();
}

} // namespace Game::Scripts::Controllers
