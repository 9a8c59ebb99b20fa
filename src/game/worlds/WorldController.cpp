/*
 * Ties one world's vehicle, camera, sky, gates and finish line together and switches them as a
 * unit. The parts have to be wired before Awake, which passes the vehicle and camera to the gates;
 * parts set later do not reach them. ActivatePortal arms a single gate, and SetIsActive(false)
 * disarms the world's gates again after a delay.
 */
#include "game/worlds/WorldController.h"

#include "game/track/FinishLineController.h"
#include "game/vehicles/MultiPlayerController.h"
#include "game/worlds/DualPortalController.h"
#include "platform/core/GameObject.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/RenderPipeline.h"
#include "platform/spline/SplineFollower.h"
#include "platform/tween/Tween.h"
#include "platform/vcam/VirtualCamera.h"

namespace CpiTemplate::Game::Scripts {

using namespace Engine;

REGISTER_COMPONENT(WorldController);

void WorldController::Setup(Worlds name, float playerSpeed, std::shared_ptr<Material> sky) {
    Name = name;
    _playerMovementSpeed = playerSpeed;
    _worldSkybox = std::move(sky);
}

void WorldController::SetPlayer(MultiPlayerController* player, SplineFollower* follower, VirtualCamera* cam) {
    _vCam = Ref<VirtualCamera>(cam);
    _playerSplineController = Ref<SplineFollower>(follower);
    _multiPlayerController = Ref<MultiPlayerController>(player);
}

void WorldController::AddGate(DualPortalController* gate) { PortalsOnWorld.emplace_back(gate); }

void WorldController::SetFinishLine(FinishLineController* line) { _finishLineController = Ref<FinishLineController>(line); }

const FieldTable<WorldController>& WorldController::Fields() {
    // The sky is not in this table; Setup takes it.
    static const auto table = FieldTable<WorldController>()
                                  .Enum("Name", &WorldController::Name, WorldsByName(), false)
                                  .Value("_playerMovementSpeed", &WorldController::_playerMovementSpeed)
                                  .Ref("_vCam", &WorldController::_vCam)
                                  .Ref("_playerSplineController", &WorldController::_playerSplineController)
                                  .Ref("_multiPlayerController", &WorldController::_multiPlayerController)
                                  .Ref("_finishLineController", &WorldController::_finishLineController)
                                  .RefList("PortalsOnWorld", &WorldController::PortalsOnWorld);
    return table;
}

void WorldController::Awake() {
    // Whatever renders this world (its portal cameras) draws this world's sky.
    if (_worldSkybox)
        for (auto* sky : GetComponentsInChildren<Skybox>(true)) sky->SetMaterial(_worldSkybox);
    for (int i = 0; i < static_cast<int>(PortalsOnWorld.size()); ++i)
        if (auto* gate = PortalsOnWorld[static_cast<size_t>(i)].Get())
            gate->InitPortal(_vCam.Get(), _playerSplineController.Get(), _multiPlayerController.Get(), this, i);
}

void WorldController::SetIsActive(bool v) {
    if (auto* c = _vCam.Get()) c->SetEnabled(v);
    NewWorldActivated.Raise(_playerMovementSpeed);
    if (auto* f = _finishLineController.Get()) f->IsThisWorldActive = v;
    if (v) {
        if (_worldSkybox) RenderSettings::SetSkybox(_worldSkybox);
        // Swaps only the world bits and keeps the camera's other layers. For a world with value 2
        // this clears bits 8 to 13 and sets bit 10.
        if (Camera* cam = Camera::main())
            cam->SetCullingMask((cam->cullingMask() & ~AllWorldLayersMask()) | (1 << LayerOf(Name)));
    } else {
        for (auto& g : PortalsOnWorld) {
            Ref<DualPortalController> gate = g;
            // For 2 s after the switch an armed gate of the old world stays armed and its portal
            // meshes stay toggled on. A gate that has just fired is held by its own 10 s lock
            // during that time.
            Tween::DelayedCall(2.f, [gate] {
                if (auto* p = gate.Get()) p->TogglePortalScanning(false);
            });
        }
    }
    _isActive = v;
}

void WorldController::ActivatePortal(int index) {
    int n = static_cast<int>(PortalsOnWorld.size());
    if (n == 0) return;
    // C++ keeps the sign of a negative remainder, so n is added before the second one is taken.
    // With three gates, -1 gives 0, 1 gives 2, 2 wraps to 0, and -3 gives 1 instead of -2.
    int next = ((index + 1) % n + n) % n;
    if (auto* g = PortalsOnWorld[static_cast<size_t>(next)].Get()) g->TogglePortalScanning(true);
}

} // namespace CpiTemplate::Game::Scripts
