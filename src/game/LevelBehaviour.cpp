/*
 * Announces a level's start and, after a delay, its result through static events, so listeners
 * need no reference to the level. It also applies the sky read from the template.
 */
#include "game/LevelBehaviour.h"

#include "game/ConfettiBehaviour.h"
#include "game/SceneFields.h"
#include "platform/render/RenderPipeline.h"
#include "scheduling/CoroutineController.h"

namespace Game::Scripts::Controllers {

void LevelBehaviour::Initialize(std::function<void()> onInitialized) {
    if (Started.HasSubscribers()) Started.Raise();
    Engine::RenderSettings::SetSkybox(_skybox);
    // Runs last, since the game flow starts play from this callback and the sky must be set by
    // then.
    if (onInitialized) onInitialized();
}

void LevelBehaviour::Complete(bool isSuccess, float delayTime) {
    if (isSuccess) Helpers::ConfettiBehaviour::Launch();
    // The callback captures only the result, so Completed is raised even if this level is
    // destroyed during the delay.
    ZaltroCoroutine::CoroutineController::DoAfterGivenTime(
        delayTime,
        [isSuccess] {
            if (Completed.HasSubscribers()) Completed.Raise(isSuccess);
        },
        std::nullopt, false, true);
}

const Engine::FieldTable<LevelBehaviour>& LevelBehaviour::Fields() {
    // "_skybox": { "shader": "Skybox/Gradient", "colors": { "_TopColor": [r, g, b], ... } }
    auto skybox = [](LevelBehaviour& l, const Engine::Json& v, Engine::TemplateContext&) {
        if (!v.is_object()) return;
        // Each level gets its own material, so its colors do not alter another level's sky.
        l._skybox = std::make_shared<Engine::Material>(Helpers::SceneFields::String(v, "shader", "Skybox/Gradient"));
        auto colors = v.find("colors");
        if (colors != v.end() && colors->is_object())
            for (auto& [name, value] : colors->items())
                l._skybox->SetColor(name, Helpers::SceneFields::Color(*colors, name.c_str(), Engine::Color::White()));
    };
    static const auto table = Engine::FieldTable<LevelBehaviour>().Convert("_skybox", skybox);
    return table;
}

} // namespace Game::Scripts::Controllers
