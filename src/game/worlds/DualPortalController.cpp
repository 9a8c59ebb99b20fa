/*
 * Fires one of two portals when a player comes close enough before the gate. InitPortal supplies
 * the player's follower and TogglePortalScanning arms the gate; Update then compares the two
 * follower distances on each call. A shot sets a lock that a timer releases, so a player who
 * spends several frames inside the window triggers it once. The timers hold Refs instead of raw
 * pointers and check them before use.
 */
#include "game/worlds/DualPortalController.h"

#include "game/vehicles/MultiPlayerController.h"
#include "game/worlds/WorldController.h"
#include "platform/core/GameObject.h"
#include "platform/spline/SplineFollower.h"
#include "platform/tween/Tween.h"
#include "platform/vcam/VirtualCamera.h"
#include "portals/Portal.h"

namespace CpiTemplate::Game::Scripts {

using namespace Engine;

REGISTER_COMPONENT(DualPortalController);

void DualPortalController::Setup(float overrideDistance, SplineFollower* placement) {
    _overrideDistance = overrideDistance;
    _splineController = Ref<SplineFollower>(placement);
}

// Any side other than 0 sets the right portal, and a second call for a side replaces the first.
void DualPortalController::SetPortal(int side, Core::Portal* portal) {
    (side == 0 ? _leftPortal : _rightPortal) = Ref<Core::Portal>(portal);
}

const FieldTable<DualPortalController>& DualPortalController::Fields() {
    // The follower is not in this table: Setup passes it, or Awake takes the one on the gate's own
    // object.
    static const auto table = FieldTable<DualPortalController>()
                                  .Value("_overrideDistance", &DualPortalController::_overrideDistance)
                                  .Ref("_leftPortal", &DualPortalController::_leftPortal)
                                  .Ref("_rightPortal", &DualPortalController::_rightPortal);
    return table;
}

void DualPortalController::Awake() {
    if (!_splineController) _splineController = Ref<SplineFollower>(GetComponent<SplineFollower>());
}

float DualPortalController::GateDistance() const {
    return _splineController ? _splineController->distance : 0.f;
}

void DualPortalController::InitPortal(VirtualCamera* vCamOnWord, SplineFollower* playerSpline,
                                      MultiPlayerController* playerController, WorldController* world, int portalIndex) {
    _vCamOnWord = Ref<VirtualCamera>(vCamOnWord);
    _playerSplineController = Ref<SplineFollower>(playerSpline);
    _multiPlayerController = Ref<MultiPlayerController>(playerController);
    _worldController = Ref<WorldController>(world);
    // The world's Awake calls this method, so the lookup from Awake is repeated here; the gate
    // then has its follower whichever Awake runs first.
    if (!_splineController) _splineController = Ref<SplineFollower>(GetComponent<SplineFollower>());
    std::string name(ToString(world ? world->Name : Worlds::Cop));
    auto* left = _leftPortal.Get();
    auto* right = _rightPortal.Get();
    for (auto* p : {left, right}) {
        if (!p) continue;
        p->SetPortalWorld(world, name);
        p->PortalIndex = portalIndex;
    }
    if (left && right) {
        left->TwinPortal = Ref<Core::Portal>(right);
        right->TwinPortal = Ref<Core::Portal>(left);
    }
    // The gate's path follower places it during the first 2 s, then the gate stays put.
    Ref<SplineFollower> follower = _splineController;
    Tween::DelayedCall(2.f, [follower] {
        if (auto* s = follower.Get()) s->SetEnabled(false);
    });
}

void DualPortalController::TogglePortalScanning(bool toggle) {
    _portalScanActivated = toggle;
    if (auto* p = _leftPortal.Get()) p->TogglePortalMesh(toggle);
    if (auto* p = _rightPortal.Get()) p->TogglePortalMesh(toggle);
}

void DualPortalController::Update() {
    if (_isPortalStarted || !_portalScanActivated) return;
    auto* player = _playerSplineController.Get();
    if (!player) return;
    // Positive while the player is still before the gate. With the gate at 50 and an override
    // distance of 1, a player at 49.4 gives about 0.6 and fires; at 50 the result is 0 and nothing
    // happens.
    _playerDistance = GateDistance() - player->distance;
    if (!(_playerDistance > 0 && _playerDistance < _overrideDistance)) return;
    // Set before the event and the portal run, so later updates return early until the timer
    // clears it.
    _isPortalStarted = true;
    Ref<DualPortalController> self(this);
    Tween::DelayedCall(RefireLockSeconds, [self] {
        if (auto* me = self.Get()) me->_isPortalStarted = false;
    });
    PassTroughPortal.Raise();
    // A position of exactly 0, or no vehicle controller, picks the left portal.
    bool right = _multiPlayerController && _multiPlayerController->CurrentPlayerXPos() > 0;
    if (auto* p = right ? _rightPortal.Get() : _leftPortal.Get()) p->ActivatePortal();
}

} // namespace CpiTemplate::Game::Scripts
