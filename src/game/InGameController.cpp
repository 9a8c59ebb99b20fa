/*
 * Turns the player's level number into a running level and its end into a GameEnded event.
 * Initialize picks a template, instantiates it and hands the level a callback that switches the
 * panel, starts the game and informs the caller. StartGame listens for LevelBehaviour::Completed;
 * when that arrives, EndGame stops listening and starts a routine that waits and shows the result
 * panel. The panel's completion callback raises GameEnded, after which the owner of the loop is
 * expected to call Dispose before the next Initialize.
 */
#include "game/InGameController.h"

#include <algorithm>
#include <memory>

#include "game/GameContentTypes.h"
#include "game/GameHooks.h"
#include "game/GameOverPanelParams.h"
#include "game/PlayerData.h"
#include "game/track/LevelBuilder.h"
#include "navigation/Nav.h"
#include "navigation/PanelManager.h"
#include "platform/app/Random.h"
#include "platform/core/Debug.h"
#include "scheduling/CoroutineController.h"

namespace Game::Scripts::Controllers {

using Models::GameContentTypes;
using Models::PlayerData;
using ZaltroNavigation::Nav;

size_t InGameController::LevelIndexFor(int playerLevel) const {
    // Signed, so that the remainder below can be negative and be corrected; mixed with an unsigned
    // size, -1 would turn into a huge number.
    const long n = static_cast<long>(_levelList.size());
    if (n == 0) return 0;
    // A stored level below 1 (older data is loaded unclamped) must still pick a level, not index
    // before the list.
    long index = (static_cast<long>(playerLevel) - 1) % n;
    // With 3 levels, player level 5 gives 4 % 3 = 1, the second entry. Level 0 gives -1 % 3 = -1,
    // which becomes 2, the last entry.
    if (index < 0) index += n;
    return static_cast<size_t>(index);
}

Engine::TemplatePtr InGameController::GetLevelToLoad(int playerLevel) const {
    if (_levelList.empty()) {
        Engine::Debug::LogError("InGameController: the level list is empty");
        return nullptr;
    }
    return Engine::Resources::Load(LevelPathPrefix + _levelList[LevelIndexFor(playerLevel)]);
}

void InGameController::Initialize(std::function<void()> callback) {
    // A level file that cannot be loaded or built is skipped with an error and the next one in the
    // list is played, so one broken file never stops the game; only a list with no usable level does.
    const int playerLevel = PlayerData::PlayerLevel();
    const size_t count = _levelList.size();
    LevelBehaviour* level = nullptr;
    // Tries each list entry at most once. The minimum of one pass lets an empty list reach
    // GetLevelToLoad, which logs the reason.
    for (size_t k = 0; k < std::max<size_t>(count, 1) && !level; ++k) {
        // Adding k moves through the list and wraps: with 3 levels and player level 5 the indices
        // tried are 1, 2, 0. The stored player level does not change.
        Engine::TemplatePtr levelTemplate = GetLevelToLoad(playerLevel + static_cast<int>(k));
        if (!levelTemplate) continue; // logged by the loader
        Engine::GameObject* root = Engine::Resources::Instantiate(levelTemplate);
        level = root ? root->GetComponent<LevelBehaviour>() : nullptr;
        auto* builder = root ? root->GetComponent<CpiTemplate::Game::Scripts::LevelBuilder>() : nullptr;
        if (level && builder && !builder->IsValid()) level = nullptr; // its fields were reported
        else if (!level) Engine::Debug::LogError("InGameController: " + levelTemplate->path() + " has no LevelBehaviour at its root");
        if (!level) {
            // A rejected root is removed before the next template is instantiated, so that two
            // levels never stand in the scene together.
            if (root) Engine::DestroyImmediate(root);
            if (k + 1 < count)
                Engine::Debug::LogError("InGameController: level '" + levelTemplate->path() + "' is skipped; loading " +
                                        LevelPathPrefix + _levelList[LevelIndexFor(playerLevel + static_cast<int>(k) + 1)]);
        }
    }
    if (!level) {
        Engine::Debug::LogError("InGameController: no level of the list can be played");
        // The callback does not run on this path, and no panel change or GameStarted follows.
        return;
    }
    // Set before the level is initialized, so handlers of Started and GameStarted can already use
    // CurrentLevel.
    _currentLevel = Engine::Ref<LevelBehaviour>(level);
    Engine::Ref<InGameController> self(this);
    level->Initialize([self, callback = std::move(callback)] {
        if (!self) return;
        if (auto* panels = Nav::Panel()) panels->ChangePanel(GameContentTypes::InGamePanel);
        self->StartGame();
        if (callback) callback();
    });
}

void InGameController::StartGame() {
    // Registered before GameStarted is raised, so a level that completes during that event is
    // still heard.
    RegisterEvents();
    if (GameStarted.HasSubscribers()) GameStarted.Raise();
}

void InGameController::EndGame(bool success) {
    // Unsubscribed first, so a second Completed from the same level cannot start another end
    // routine and pay a second reward.
    UnRegisterEvents();
    ZaltroCoroutine::EnumeratorExtensions::StartCoroutine(EndGameRoutine(success));
}

void InGameController::RegisterEvents() { LevelBehaviour::Completed.Subscribe(this, &InGameController::OnLevelCompleted); }

void InGameController::UnRegisterEvents() { LevelBehaviour::Completed.Unsubscribe(this, &InGameController::OnLevelCompleted); }

void InGameController::OnLevelCompleted(bool isSuccess) {
    EndGame(isSuccess);
    GameHooks::StopActiveTutorial();
}

// After the wait the routine uses only its own parameter and static members, so it does not depend
// on this controller still existing.
Engine::Routine InGameController::EndGameRoutine(bool success) {
    co_yield Engine::WaitForSeconds(1.0f);
    Engine::Debug::Log("GameoverPanel");
    const int reward = Engine::Random::Range(100, 200);
    // The result is captured by value because the panel calls back long after this routine has
    // ended.
    auto params = std::make_shared<Models::GameOverPanelParams>(success, reward, [success] {
        if (GameEnded.HasSubscribers()) GameEnded.Raise(success);
    });
    if (auto* panels = Nav::Panel()) panels->ChangePanel(params);
}

void InGameController::Dispose() {
    LevelBehaviour* level = _currentLevel.Get();
    if (!level) return;
    // The level releases what it holds while its object still exists. With no current level the
    // method returns above, so a repeated call is harmless.
    level->Dispose();
    Engine::Destroy(level->gameObject());
    _currentLevel.Reset();
}

const Engine::FieldTable<InGameController>& InGameController::Fields() {
    static const auto table = Engine::FieldTable<InGameController>().Convert("_levelList", &InGameController::ReadLevelList);
    return table;
}

void InGameController::ReadLevelList(const Engine::Json& list, Engine::TemplateContext& ctx) {
    const std::string where = "InGameController in " + ctx.sourceName() + ": ";
    if (!list.is_array()) {
        Engine::Debug::LogError(where + "\"_levelList\" must be a list of level names (got " + list.dump() + ")");
        // A value that is not an array leaves the previous list in place.
        return;
    }
    _levelList.clear();
    // Bad entries are dropped and later ones move up: ["1", null, 3] yields "1" and "3", so player
    // level 2 loads "Levels/Level_3".
    for (size_t i = 0; i < list.size(); ++i) {
        const Engine::Json& name = list[i];
        if (name.is_string() && !name.get<std::string>().empty()) _levelList.push_back(name.get<std::string>());
        else if (name.is_number_integer()) _levelList.push_back(std::to_string(name.get<long long>()));
        else
            Engine::Debug::LogError(where + "\"_levelList[" + std::to_string(i) + "]\" must be a level name (got " +
                                    name.dump() + ")");
    }
}

} // namespace Game::Scripts::Controllers
