#pragma once
// The level being played: builds the level for the player's level number from the scene's level
// list (cyclically), starts it, and runs the level end (end-of-level panel, then GameEnded).
//
// Scene fields: "_levelList": ["1", "2", ...] — level i is the template "Levels/Level_" + name.
#include <functional>
#include <string>
#include <vector>

#include "game/LevelBehaviour.h"
#include "platform/resources/Resources.h"
#include "platform/routines/Routine.h"
#include "util/RuntimeReset.h"
#include "util/SingletonBehaviour.h"

namespace Game::Scripts::Controllers {

class InGameController : public ZaltroUtils::SingletonBehaviour<InGameController> {
public:
    // A level has been built and started.
    static inline ZaltroUtils::StaticEvent<> GameStarted;
    // The end-of-level panel has finished; carries whether the level was won.
    static inline ZaltroUtils::StaticEvent<bool> GameEnded;

    static constexpr const char* LevelPathPrefix = "Levels/Level_";

    const std::vector<std::string>& Levels() const { return _levelList; }
    void SetLevels(std::vector<std::string> levels) { _levelList = std::move(levels); }

    // Builds and starts the level of the current player level; `callback` runs once it has started.
    void Initialize(std::function<void()> callback);
    // The template of the level to play at `playerLevel` (1-based, cycling through the list).
    Engine::TemplatePtr GetLevelToLoad(int playerLevel) const;
    // Level index in the list for `playerLevel`: (playerLevel − 1) mod N, never negative.
    size_t LevelIndexFor(int playerLevel) const;

    void StartGame();
    void EndGame(bool success);
    void RegisterEvents();
    void UnRegisterEvents();
    void OnLevelCompleted(bool isSuccess);
    // Releases and destroys the current level.
    void Dispose();

    LevelBehaviour* CurrentLevel() const { return _currentLevel.Get(); }

    static const Engine::FieldTable<InGameController>& Fields();

    // The end routine: 1 s of game time, then the end-of-level panel with a reward of 100–199.
    Engine::Routine EndGameRoutine(bool success);

private:
    std::vector<std::string> _levelList;
    void ReadLevelList(const Engine::Json& list, Engine::TemplateContext& ctx);
    Engine::Ref<LevelBehaviour> _currentLevel;
};

} // namespace Game::Scripts::Controllers
