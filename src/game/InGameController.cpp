#include "game/InGameController.h"

#include <memory>

#include "game/GameContentTypes.h"
#include "game/GameHooks.h"
#include "game/GameOverPanelParams.h"
#include "game/PlayerData.h"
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
    const long n = static_cast<long>(_levelList.size());
    if (n == 0) return 0;
    // A stored level below 1 (older data is loaded unclamped) must still pick a level, not index
    // before the list.
    long index = (static_cast<long>(playerLevel) - 1) % n;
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
    Engine::TemplatePtr levelTemplate = GetLevelToLoad(PlayerData::PlayerLevel());
    if (!levelTemplate) return; // logged by the loader; there is no fallback level
    Engine::GameObject* root = Engine::Resources::Instantiate(levelTemplate);
    LevelBehaviour* level = root ? root->GetComponent<LevelBehaviour>() : nullptr;
    if (!level) {
        Engine::Debug::LogError("InGameController: " + levelTemplate->path() + " has no LevelBehaviour at its root");
        if (root) Engine::Destroy(root);
        return;
    }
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
    RegisterEvents();
    if (GameStarted.HasSubscribers()) GameStarted.Raise();
}

void InGameController::EndGame(bool success) {
    UnRegisterEvents();
    ZaltroCoroutine::EnumeratorExtensions::StartCoroutine(EndGameRoutine(success));
}

void InGameController::RegisterEvents() { LevelBehaviour::Completed.Subscribe(this, &InGameController::OnLevelCompleted); }

void InGameController::UnRegisterEvents() { LevelBehaviour::Completed.Unsubscribe(this, &InGameController::OnLevelCompleted); }

void InGameController::OnLevelCompleted(bool isSuccess) {
    EndGame(isSuccess);
    GameHooks::StopActiveTutorial();
}

Engine::Routine InGameController::EndGameRoutine(bool success) {
    co_yield Engine::WaitForSeconds(1.0f);
    Engine::Debug::Log("GameoverPanel");
    const int reward = Engine::Random::Range(100, 200);
    auto params = std::make_shared<Models::GameOverPanelParams>(success, reward, [success] {
        if (GameEnded.HasSubscribers()) GameEnded.Raise(success);
    });
    if (auto* panels = Nav::Panel()) panels->ChangePanel(params);
}

void InGameController::Dispose() {
    LevelBehaviour* level = _currentLevel.Get();
    if (!level) return;
    level->Dispose();
    Engine::Destroy(level->gameObject());
    _currentLevel.Reset();
}

void InGameController::LoadFields(const Engine::Json& f, Engine::TemplateContext&) {
    auto it = f.find("_levelList");
    if (it == f.end() || !it->is_array()) return;
    _levelList.clear();
    for (auto& name : *it)
        if (name.is_string()) _levelList.push_back(name.get<std::string>());
        else if (name.is_number_integer()) _levelList.push_back(std::to_string(name.get<long long>()));
}

} // namespace Game::Scripts::Controllers
