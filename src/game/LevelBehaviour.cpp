#include "game/LevelBehaviour.h"

#include "game/ConfettiBehaviour.h"
#include "game/SceneFields.h"
#include "platform/render/RenderPipeline.h"
#include "scheduling/CoroutineController.h"

namespace Game::Scripts::Controllers {

void LevelBehaviour::Initialize(std::function<void()> onInitialized) {
    if (Started.HasSubscribers()) Started.Raise();
    Engine::RenderSettings::SetSkybox(_skybox);
    if (onInitialized) onInitialized();
}

void LevelBehaviour::Complete(bool isSuccess, float delayTime) {
    if (isSuccess) Helpers::ConfettiBehaviour::Launch();
    ZaltroCoroutine::CoroutineController::DoAfterGivenTime(
        delayTime,
        [isSuccess] {
            if (Completed.HasSubscribers()) Completed.Raise(isSuccess);
        },
        std::nullopt, false, true);
}

void LevelBehaviour::LoadFields(const Engine::Json& f, Engine::TemplateContext&) {
    auto it = f.find("_skybox");
    if (it == f.end() || !it->is_object()) return;
    _skybox = std::make_shared<Engine::Material>(Helpers::SceneFields::String(*it, "shader", "Skybox/Gradient"));
    auto colors = it->find("colors");
    if (colors != it->end() && colors->is_object())
        for (auto& [name, value] : colors->items())
            _skybox->SetColor(name, Helpers::SceneFields::Color(*colors, name.c_str(), Engine::Color::White()));
}

} // namespace Game::Scripts::Controllers
