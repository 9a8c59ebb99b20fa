/*
 * Binds component names used in scene and level files to their types in the component registry.
 * The game's own components are registered directly, while the camera and particle system go
 * through a helper that gives way to an existing registration. Each engine binder copies JSON
 * fields onto a component and passes the component's current value as the fallback, so a file
 * needs to name only what it changes. The whole sequence runs once, as the initializer of a local
 * static.
 */
#include "game/GameComponents.h"

#include <string>

#include "game/ConfettiBehaviour.h"
#include "game/CrossfadeBehaviour.h"
#include "game/GameController.h"
#include "game/InGameController.h"
#include "game/LevelBehaviour.h"
#include "game/SceneFields.h"
#include "platform/render/Camera.h"
#include "platform/render/Effects.h"
#include "platform/resources/ComponentRegistry.h"

namespace Game::Scripts::Controllers {

using Engine::ComponentRegistry;
using Engine::Json;
namespace F = Helpers::SceneFields;

namespace {

template <class T>
void RegisterEngineType(const std::string& name, std::function<void(T&, const Json&)> bind) {
    // The first registration of a name wins here, so a different binder for the same name must be
    // registered before this runs.
    if (ComponentRegistry::IsRegistered(name)) return;
    ComponentRegistry::Register<T>(name, std::move(bind));
}

void RegisterEngineTypes() {
    RegisterEngineType<Engine::Camera>("Camera", [](Engine::Camera& c, const Json& f) {
        c.SetFieldOfView(F::Float(f, "fieldOfView", c.fieldOfView()));
        c.SetNearClipPlane(F::Float(f, "nearClipPlane", c.nearClipPlane()));
        c.SetFarClipPlane(F::Float(f, "farClipPlane", c.farClipPlane()));
        c.SetDepth(F::Float(f, "depth", c.depth()));
        // Text other than the two names below leaves the clear flags as they are.
        std::string clear = F::String(f, "clearFlags");
        if (clear == "Skybox") c.SetClearFlags(Engine::CameraClearFlags::Skybox);
        else if (clear == "SolidColor") c.SetClearFlags(Engine::CameraClearFlags::SolidColor);
        c.SetBackgroundColor(F::Color(f, "backgroundColor", c.backgroundColor()));
    });
    RegisterEngineType<Engine::ParticleSystem>("ParticleSystem", [](Engine::ParticleSystem& p, const Json& f) {
        p.main.duration = F::Float(f, "duration", p.main.duration);
        p.main.loop = F::Bool(f, "loop", p.main.loop);
        p.main.startLifetime = F::Float(f, "startLifetime", p.main.startLifetime);
        p.main.startSpeed = F::Float(f, "startSpeed", p.main.startSpeed);
        p.main.startSize = F::Float(f, "startSize", p.main.startSize);
        p.main.startColor = F::Color(f, "startColor", p.main.startColor);
        p.main.gravity = F::Float(f, "gravity", p.main.gravity);
        p.main.playOnAwake = F::Bool(f, "playOnAwake", p.main.playOnAwake);
        p.rateOverTime = F::Float(f, "rateOverTime", p.rateOverTime);
        p.coneAngle = F::Float(f, "coneAngle", p.coneAngle);
        p.endColor = F::Color(f, "endColor", p.endColor);
        auto bursts = f.find("bursts");
        if (bursts != f.end() && bursts->is_array()) {
            // An array replaces the bursts, so [] removes them all; without the field the existing
            // ones stay.
            p.bursts.clear();
            // An entry {"time": 0.5} becomes a burst of 10 at 0.5; entries that are not objects
            // are skipped.
            for (auto& b : *bursts)
                if (b.is_object()) p.bursts.push_back({F::Float(b, "time", 0), F::Int(b, "count", 10)});
        }
    });
}

} // namespace

void RegisterGameComponents() {
    // Once per process: a name is registered once (the registry reports a second registration).
    static const bool registered = [] {
        ComponentRegistry::Register<GameController>("GameController");
        ComponentRegistry::Register<InGameController>("InGameController");
        ComponentRegistry::Register<LevelBehaviour>("LevelBehaviour");
        ComponentRegistry::Register<Helpers::CrossfadeBehaviour>("CrossfadeBehaviour");
        ComponentRegistry::Register<Helpers::ConfettiBehaviour>("ConfettiBehaviour");
        RegisterEngineTypes();
        // The value only gives the static something to hold; the registrations above are the point
        // of the lambda.
        return true;
    }();
    (void)registered;
}

} // namespace Game::Scripts::Controllers
