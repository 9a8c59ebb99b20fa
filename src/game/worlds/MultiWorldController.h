#pragma once
// The worlds of one level: which is active, the random portal links drawn at every level start, the
// hand-over of the portals to the main camera, and the boosts shared by every world's vehicle.
#include <functional>
#include <string>
#include <vector>

#include "game/Worlds.h"
#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/resources/ComponentRegistry.h"

namespace Core {
class Portal;
class MainCamera;
} // namespace Core

namespace CpiTemplate::Game::Scripts {

class WorldController;

class MultiWorldController : public Engine::Component {
public:
    static constexpr const char* StartHintText = "Swerve To Start";

    // The tap hint played when a level is created: (onComplete, text, speedMultiplier). The app
    // fills it with the screens' tutorial hint at start-up; empty, the first press on the input
    // surface counts as the tap. State of the current run (Engine::RunState).
    using TapHint = std::function<void(std::function<void()> onComplete, const std::string& text, float speedMultiplier)>;
    static void SetTapHint(TapHint hint);

    Worlds _startWorld = Worlds::Cop;

    const std::vector<Worlds>& PassedWorlds() const { return _passedWorlds; }
    const std::vector<Engine::Ref<WorldController>>& AllWorlds() const { return _worlds; }
    const std::vector<Engine::Ref<Core::Portal>>& PortalsOnLevel() const { return _portalsOnLevel; }
    WorldController* CurrentActiveWorld() const { return _currentActiveWorld.Get(); }
    // True once the start tap has subscribed the vehicles to input.
    bool Started() const { return _started; }

    void ActivateWorld(Worlds world, int lastPortalIndex);
    void OnPortalPass(Core::Portal* portal, int index);
    void SetBoost(float boost);
    // Random pairs across worlds; consumes the list.
    void PairPortals(std::vector<Core::Portal*> list);
    // Random pairs where the first-picked portal's gate leads to two different worlds; redrawn
    // until a drawing passes.
    void PairPortalsWithCoupleCheck(std::vector<Core::Portal*> list);
    void SetLinkedPortalsV2();

    void Awake() override;
    void Start() override;
    void OnDisable() override;
    static const Engine::FieldTable<MultiWorldController>& Fields();
    void SetStartWorld(Worlds world) { _startWorld = world; }

private:
    void OnStartTapped();
    std::vector<Engine::Ref<WorldController>> _worlds;
    std::vector<Engine::Ref<Core::Portal>> _portalsOnLevel;
    Engine::Ref<Core::MainCamera> _portalMainCamera;
    Engine::Ref<WorldController> _currentActiveWorld;
    std::vector<Worlds> _passedWorlds;
    std::vector<Engine::EventToken> _passTokens;
    Engine::EventToken _tapToken = 0;
    bool _started = false;
};

} // namespace CpiTemplate::Game::Scripts
