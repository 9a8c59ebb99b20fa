#include "gm/ZalGmController.h"

#include "platform/core/GameObject.h"

namespace ZaltroGames {

ZalGmController* ZalGmController::CreateHost(ZaltroGM::ZalGmHostSettings settings) {
    Engine::GameObject* go = Engine::CreateGameObject("ZalGmController");
    return go->AddComponent<ZalGmController>(std::move(settings));
}

} // namespace ZaltroGames
