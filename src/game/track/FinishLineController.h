#pragma once
// The end of a world's track: when the player of the active world crosses the line, its vehicle
// stops and one small model of every world visited is parked on the finish blocks, two per block,
// while the player's model drives from block to block; then the level is won.
#include <string>
#include <vector>

#include "game/Worlds.h"
#include "platform/core/Component.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/Resources.h"
#include "platform/tween/Sequence.h"
#include "util/RuntimeReset.h"

namespace Engine {
class SplineFollower;
class VirtualCamera;
class Transform;
} // namespace Engine

namespace CpiTemplate::Game::Scripts {

class MultiPlayerController;
class MultiWorldController;

class FinishBlock : public Engine::Component {
public:
    Engine::Ref<Engine::Transform> LeftParking, RightParking, CenterTransform;
    static const Engine::FieldTable<FinishBlock>& Fields();
};

class FinishLineController : public Engine::Component {
public:
    // Raised as the finish parade reaches block k (0 when it starts), before the models park there.
    static inline ZaltroUtils::StaticEvent<int> ParadeStep;
    struct WorldModel {
        Worlds World = Worlds::Cop;
        Engine::TemplatePtr VehicleModel; // the world's small vehicle model
    };

    bool IsThisWorldActive = false;
    Engine::Ref<Engine::SplineFollower> _splineController;        // places the line
    Engine::Ref<Engine::SplineFollower> _playerSplineController;  // the world's player
    Engine::Ref<MultiPlayerController> _multiPlayerController;
    std::vector<WorldModel> _worldModelList; // the first entry is the fallback
    std::vector<Engine::Ref<FinishBlock>> _finishBlocks; // in driving order
    Engine::Ref<Engine::VirtualCamera> _finishVCam;

    bool IsFinishReached() const { return _isFinishReached; }
    const std::vector<Engine::Ref<Engine::Transform>>& ModelList() const { return _modelList; }
    Engine::Transform* Player() const { return _player.Get(); }
    float LineDistance() const;

    void EndSeq();
    void MoveCollectedVehicles(int finishIndex);
    Engine::TemplatePtr GetModelOfTheWorld(Worlds world) const;

    void Awake() override;
    void Update() override;
    void OnDestroy() override;
    static const Engine::FieldTable<FinishLineController>& Fields();
    // Wiring by a level builder: the follower placing the line, the world's player, the camera
    // over the parade; the vehicle model of each world and the blocks in driving order.
    void Setup(Engine::SplineFollower* placement, MultiPlayerController* player, Engine::VirtualCamera* finishCam);
    void AddWorldModel(Worlds world, Engine::TemplatePtr model) { _worldModelList.push_back({world, std::move(model)}); }
    void AddBlock(FinishBlock* block) { _finishBlocks.emplace_back(block); }

private:
    void Park(size_t model, Engine::Transform* spot);
    std::vector<Engine::Ref<Engine::Transform>> _modelList;
    Engine::Ref<Engine::Transform> _player;
    Engine::Ref<MultiWorldController> _multiWorldController;
    Engine::Ref<Engine::Component> _levelBehaviour;
    bool _isFinishReached = false;
    Engine::SequencePtr _multiplierSeq;
};

} // namespace CpiTemplate::Game::Scripts
