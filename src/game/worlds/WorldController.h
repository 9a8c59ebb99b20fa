#pragma once
// One world of a level: its copy of the track with its vehicle, follow camera, sky, gates and
// finish line. Exactly one world of a level is active; only its camera is live.
#include <memory>
#include <vector>

#include "game/Worlds.h"
#include "platform/core/Component.h"
#include "platform/resources/ComponentRegistry.h"
#include "util/RuntimeReset.h"

namespace Engine {
class Material;
class SplineFollower;
class VirtualCamera;
} // namespace Engine

namespace CpiTemplate::Game::Scripts {

class DualPortalController;
class FinishLineController;
class MultiPlayerController;

class WorldController : public Engine::Component {
public:
    // Raised with the world's vehicle speed whenever a world is activated or deactivated.
    static inline ZaltroUtils::StaticEvent<float> NewWorldActivated;

    Worlds Name = Worlds::Cop;
    Engine::Ref<Engine::VirtualCamera> _vCam;
    std::shared_ptr<Engine::Material> _worldSkybox;
    float _playerMovementSpeed = 8;
    // Gates in track order; a gate's index here is its portal index.
    std::vector<Engine::Ref<DualPortalController>> PortalsOnWorld;
    Engine::Ref<Engine::SplineFollower> _playerSplineController;
    Engine::Ref<MultiPlayerController> _multiPlayerController;
    Engine::Ref<FinishLineController> _finishLineController;

    // Every object of a world is drawn on the world's own layer, so a camera sees one world only:
    // the main camera the active world's, a portal camera the world it stands in.
    static constexpr int FirstWorldLayer = 8;
    static int LayerOf(Worlds w) { return FirstWorldLayer + static_cast<int>(w); }
    static int AllWorldLayersMask() { return 0x3F << FirstWorldLayer; }

    bool IsActive() const { return _isActive; }
    void SetIsActive(bool v);
    MultiPlayerController* GetMultiPlayerController() const { return _multiPlayerController.Get(); }
    // Arms gate (index + 1) mod (number of gates).
    void ActivatePortal(int index);

    void Awake() override;
    static const Engine::FieldTable<WorldController>& Fields();

    // Wiring by a level builder: the world's name, vehicle speed and sky; its player; its gates in
    // track order; its finish line.
    void Setup(Worlds name, float playerSpeed, std::shared_ptr<Engine::Material> sky);
    void SetPlayer(MultiPlayerController* player, Engine::SplineFollower* follower, Engine::VirtualCamera* cam);
    void AddGate(DualPortalController* gate);
    void SetFinishLine(FinishLineController* line);

private:
    bool _isActive = false;
};

} // namespace CpiTemplate::Game::Scripts
