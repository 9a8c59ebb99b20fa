#include "gm/ZalGmController.h"

#include "platform/app/Application.h"
#include "platform/core/GameObject.h"

namespace ZaltroGames {

ZalGmController* ZalGmController::CreateHost(ZaltroGM::ZalGmHostSettings settings) {
    Engine::GameObject* go = Engine::CreateGameObject("ZalGmController");
    return go->AddComponent<ZalGmController>(std::move(settings));
}

ZalGmController* ZalGmController::CreateHostFromConfig(const std::filesystem::path& configFile, std::string* error) {
    auto settings = ZaltroGM::ZalGmHostSettings::Load(
        configFile, Engine::Application::commandLineOption("gm-url").value_or(""), error);
    if (!settings) return nullptr;
    return CreateHost(std::move(*settings));
}

} // namespace ZaltroGames
