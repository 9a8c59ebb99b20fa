/*
 * Puts the GM host component on a new game object, using settings passed in or loaded from a
 * configuration file.
 */
#include "gm/ZalGmController.h"

#include "platform/core/GameObject.h"

namespace ZaltroGames {

ZalGmController* ZalGmController::CreateHost(ZaltroGM::ZalGmHostSettings settings) {
    Engine::GameObject* go = Engine::CreateGameObject("ZalGmController");
    return go->AddComponent<ZalGmController>(std::move(settings));
}

ZalGmController* ZalGmController::CreateHostFromConfig(const std::filesystem::path& configFile,
                                                      const std::string& baseUrl, std::string* error) {
    auto settings = ZaltroGM::ZalGmHostSettings::Load(configFile, baseUrl, error);
    // Returning before CreateHost leaves the scene without a host object when loading fails.
    if (!settings) return nullptr;
    return CreateHost(std::move(*settings));
}

} // namespace ZaltroGames
