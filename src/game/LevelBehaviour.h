#pragma once
// Root component of every level template. The game flow initializes it once the level is built;
// the level's rules call Complete when it is won or lost.
//
// Template fields: "_skybox": { "shader": "Skybox/Gradient", "colors": { "_TopColor": [r,g,b], ... } }
#include <functional>
#include <memory>

#include "platform/core/Component.h"
#include "platform/render/Material.h"
#include "platform/resources/ComponentRegistry.h"
#include "util/RuntimeReset.h"

namespace Game::Scripts::Controllers {

class LevelBehaviour : public Engine::Component {
public:
    // Raised at the start of Initialize.
    static inline ZaltroUtils::StaticEvent<> Started;
    // Raised `delayTime` real-time seconds after Complete.
    static inline ZaltroUtils::StaticEvent<bool> Completed;

    // Raises Started, sets the scene's sky, then runs `onInitialized` if given.
    void Initialize(std::function<void()> onInitialized);
    // Same as Complete (the finish line's entry point).
    void OnLevelComplete(bool success, float delayTime) { Complete(success, delayTime); }
    // On a win the confetti starts at once; Completed(isSuccess) follows `delayTime` seconds of
    // real time later, whatever the time scale.
    void Complete(bool isSuccess, float delayTime);
    // Where a level releases what it holds before it is destroyed.
    virtual void Dispose() {}

    static const Engine::FieldTable<LevelBehaviour>& Fields();

    std::shared_ptr<Engine::Material> _skybox;
};

} // namespace Game::Scripts::Controllers
