#pragma once
// A gate: a left and a right portal at one track distance. While armed it watches its world's
// player; when the player is just before it, the portal on the side the vehicle drives fires and
// the world it is linked to becomes the active one.
#include "platform/core/Component.h"
#include "platform/resources/ComponentRegistry.h"
#include "util/RuntimeReset.h"

namespace Engine {
class SplineFollower;
class VirtualCamera;
} // namespace Engine
namespace Core {
class Portal;
}

namespace CpiTemplate::Game::Scripts {

class MultiPlayerController;
class WorldController;

class DualPortalController : public Engine::Component {
public:
    // Raised when any gate fires.
    static inline ZaltroUtils::StaticEvent<> PassTroughPortal;
    // Seconds after firing during which a gate cannot fire again.
    static constexpr float RefireLockSeconds = 10.f;

    Engine::Ref<Engine::SplineFollower> _splineController; // places the gate; its distance is the gate's
    Engine::Ref<Core::Portal> _leftPortal, _rightPortal;
    float _overrideDistance = 1; // fires while the player is less than this far before the gate

    Core::Portal* LeftPortal() const { return _leftPortal.Get(); }
    Core::Portal* RightPortal() const { return _rightPortal.Get(); }
    bool IsPortalStarted() const { return _isPortalStarted; }
    bool IsScanning() const { return _portalScanActivated; }
    float PlayerDistance() const { return _playerDistance; }
    float GateDistance() const;
    WorldController* World() const { return _worldController.Get(); }

    void InitPortal(Engine::VirtualCamera* vCamOnWord, Engine::SplineFollower* playerSpline,
                    MultiPlayerController* playerController, WorldController* world, int portalIndex);
    void TogglePortalScanning(bool toggle);

    void Awake() override;
    void Update() override;
    static const Engine::FieldTable<DualPortalController>& Fields();
    // Wiring by a level builder: how far before the gate it fires, the follower placing it, and
    // its portals (side 0 left, 1 right).
    void Setup(float overrideDistance, Engine::SplineFollower* placement);
    void SetPortal(int side, Core::Portal* portal);

private:
    Engine::Ref<Engine::VirtualCamera> _vCamOnWord;
    Engine::Ref<Engine::SplineFollower> _playerSplineController;
    Engine::Ref<MultiPlayerController> _multiPlayerController;
    Engine::Ref<WorldController> _worldController;
    float _playerDistance = 0;
    bool _isPortalStarted = false;
    bool _portalScanActivated = false;
};

} // namespace CpiTemplate::Game::Scripts
