#pragma once
// A world's player vehicle: drives along the track on its path follower, slides sideways with the
// player's drags, shows its speed on a floating label and shares every boost with the vehicles of
// the other worlds, so that all of them run side by side.
#include <string>

#include "game/Worlds.h"
#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/Math.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/tween/Tween.h"

namespace Engine {
class SplineFollower;
class TextMesh;
class VirtualCamera;
class Transform;
} // namespace Engine

namespace CpiTemplate::Game::Scripts {

class WorldController;
class MultiPlayerAnimationController;

class MultiPlayerController : public Engine::Component {
public:
    // --- level data ---
    Engine::Ref<Engine::GameObject> _model;   // the visible vehicle; its local X is the lateral position
    Engine::Ref<Engine::VirtualCamera> _cam;  // follow camera
    Engine::VirtualCamera* FollowCamera() const { return _cam.Get(); }
    Engine::Ref<Engine::TextMesh> _text;      // speed label
    float _inputSensitivity = 200;
    float _movementSpeed = 8;
    float _boostDecay = 100; // rate at which the boost fades
    float _moveRange = 2;    // lateral limit, +- units
    float _portalPassXPos = 1;

    // Label factor: the plane's dial reads higher than the cars'.
    static constexpr float PlaneSpeedFactor = 150.f;
    static constexpr float CarSpeedFactor = 40.f;
    static constexpr float FatalBoost = -0.75f;

    float CurrentPlayerXPos() const;
    float BoostPer() const { return _boostPer; }
    float CurrentSpeed() const { return _currentSpeed; }
    float DisplaySpeed() const { return _displaySpeed; }
    float MovementSpeed() const { return _movementSpeed; }
    bool EndReached() const { return _endReached; }
    bool SubscribedToInputs() const { return _downToken != 0; }
    float TargetX() const { return _pos.x; }
    WorldController* World() const;
    Engine::SplineFollower* SplineController() const;

    void SubToInputs();
    void UnSubToInputs();
    void StartToMove(Engine::Vector2 pos);
    void StopMove();
    void ChangePos(Engine::Vector3 pos, Engine::Vector3 delta);
    void ChangeSpeed(float speed);
    void ChangeText(float value);
    void SetBoost(float boost);
    void PortalPassSeq();
    Engine::Transform* OnEndReached();

    void Awake() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;
    static const Engine::FieldTable<MultiPlayerController>& Fields();
    // Wiring by a level builder: the visible vehicle, its follow camera and speed label, and the
    // level's driving figures.
    void Setup(Engine::GameObject* model, Engine::VirtualCamera* cam, Engine::TextMesh* label, float speed,
               float boostDecay, float inputSensitivity);

private:
    void OnNewWorldActivated(float speed) { _movementSpeed = speed; }
    void KillTweens();

    Engine::Ref<WorldController> _worldController;
    Engine::Ref<Engine::SplineFollower> _splineController;
    Engine::Ref<Engine::Component> _levelBehaviour;
    Engine::Ref<MultiPlayerAnimationController> _multiPlayerAnimationController;
    Engine::TweenerPtr<float> _speedTween, _displayTween;
    Engine::TweenPtr _passXTween, _passDelay;
    float _boostPer = 0;
    float _previousXPos = 0;
    float _velocityX = 0;
    float _displaySpeed = 0;
    Engine::Vector3 _pos{0, 0, 0};
    float _currentSpeed = 0;
    bool _endReached = false;
    Engine::EventToken _downToken = 0, _upToken = 0, _dragToken = 0;
    Engine::EventToken _passToken = 0, _worldToken = 0;
};

// Tilts the body, spins and steers the wheels, rocks the barrels, rolls the plane and draws skid
// marks, each world in its own style.
class MultiPlayerAnimationController : public Engine::Component {
public:
    float _speed = 5;            // wheel steer and plane roll factor
    float _barrelSpeed = 3;
    float _modelSpeed = 8;       // body yaw factor
    float _modelDriftSpeed = 20; // drift yaw factor
    float _wheelRotationSpeed = 5;
    Engine::Ref<Engine::Transform> _modelTransform;
    Engine::Ref<Engine::Transform> _modelRightWheelTransform, _modelRightWheelTransformRear;
    Engine::Ref<Engine::Transform> _modelLeftWheelTransform, _modelLeftWheelTransformRear;
    Engine::Ref<Engine::Transform> _barrels;
    std::vector<Engine::Ref<Engine::Component>> _skidMarks; // trail renderers
    float CurrentSpeed = 0;

    void PlayTurnAnimation(WorldController* world, float direction);
    float MoveX() const { return _moveX; }
    float CurrentWheelRotation() const { return _currentWheelRotation; }

    void Awake() override;
    void Update() override;
    static const Engine::FieldTable<MultiPlayerAnimationController>& Fields();
    // Wiring by a level builder: the body that tilts, with the wheels and barrels found below it
    // by name (WheelFL, WheelFR, WheelRL, WheelRR, Barrels; absent ones stay empty), and a trail.
    void SetModel(Engine::Transform* body);
    void AddSkidMark(Engine::Component* trail) { _skidMarks.emplace_back(trail); }

private:
    void Body();
    void Wheels(float steerSign);
    Engine::Ref<WorldController> _worldController;
    float _currentX = 0;
    float _moveX = 0;
    float _currentWheelRotation = 0;
};

} // namespace CpiTemplate::Game::Scripts
