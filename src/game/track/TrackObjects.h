#pragma once
// What stands on a world's track: coins, obstacles and speed pads. Each is placed by its own path
// follower during its first 2 s and then stays put, reacts only to the collider tagged "Player"
// and only while its own world is the active one.
#include "platform/core/Component.h"
#include "util/RuntimeReset.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/tween/Tween.h"

namespace Engine {
class ParticleSystem;
class SphereCollider;
class Collider;
class SplineFollower;
class Transform;
} // namespace Engine

namespace CpiTemplate::Game::Scripts {

class WorldController;
class MultiWorldController;

enum class ObstacleType { Bird = 0, TrafficCone = 1 };

enum class SpeedBoostCoefficient { PosTen = 0, PosTwenty = 1, PosThirty = 2, NegFive = 3, NegTen = 4, NegFifteen = 5 };

// The boost of a pad (false for a value outside the table).
bool BoostOf(SpeedBoostCoefficient c, float& boost);
// The penalty of an obstacle (false for a value outside the table).
bool PenaltyOf(ObstacleType t, float& boost);

inline constexpr const char* PlayerTag = "Player";

// Shared by the three kinds: the lateral lane position and the path follower that places it.
class TrackObject : public Engine::Component {
public:
    float _xAxis = 0; // lateral (local X) position of the visible parts
    Engine::Ref<WorldController> _worldController;
    float XAxis() const { return _xAxis; }
    float TrackDistance() const;
    WorldController* World() const { return _worldController.Get(); }
    // Moves the visible parts to local X = _xAxis, keeping local Y and Z.
    virtual void SetPos() = 0;

protected:
    // Finds the follower and freezes it after 2 s, then SetPos.
    void PlaceOnTrack();
    bool WorldIsActive() const;
    static void SetLocalX(Engine::Transform* t, float x);
    static void PlayBurst(Engine::ParticleSystem* burst, Engine::Transform* at);
    Engine::Ref<Engine::SplineFollower> _splineController;
};

class MoneyController : public TrackObject {
public:
    // Raised when the player picks up a coin (after the balance has grown).
    static inline ZaltroUtils::StaticEvent<> PickedUp;
    Engine::Ref<Engine::Transform> _moneyTransform;
    Engine::Ref<Engine::ParticleSystem> _particleSystem, _burstParticleSystem;
    bool Collected() const { return _collected; }
    // Wiring by a level builder: the coin's world, its place across the road, its looks (spun and
    // floated) and the burst it plays when picked up; then placed.
    void Setup(WorldController* world, float xAxis, Engine::Transform* looks, Engine::ParticleSystem* burst);

    void SetPos() override;
    void Awake() override;
    void OnDisable() override;
    void OnTriggerEnter(Engine::Collider& other) override;
    static const Engine::FieldTable<MoneyController>& Fields();

private:
    void KillTweens();
    Engine::TweenPtr _floatTween, _rotateTween;
    Engine::Ref<Engine::Component> _sphereCollider; // its trigger
    bool _collected = false;
};

class ObstacleController : public TrackObject {
public:
    // Raised when the player hits an obstacle, with its kind (after the boost is cut).
    static inline ZaltroUtils::StaticEvent<ObstacleType> Hit;
    ObstacleType _type = ObstacleType::TrafficCone;
    Engine::Ref<Engine::Transform> _modelTransform;
    Engine::Ref<Engine::ParticleSystem> _burstParticleSystem;
    ObstacleType Type() const { return _type; }
    bool IsCollided() const { return _isCollided; }
    // Wiring by a level builder (see MoneyController::Setup), with the obstacle's kind.
    void Setup(ObstacleType type, WorldController* world, float xAxis, Engine::Transform* looks,
               Engine::ParticleSystem* burst);

    void SetPos() override;
    void Awake() override;
    void OnTriggerEnter(Engine::Collider& other) override;
    static const Engine::FieldTable<ObstacleController>& Fields();

private:
    Engine::Ref<Engine::Component> _collider; // its trigger
    Engine::Ref<MultiWorldController> _multiWorldController;
    bool _isCollided = false;
};

class SpeedBoostIndicatorController : public TrackObject {
public:
    // Raised when the player drives over a pad, with the boost it gave.
    static inline ZaltroUtils::StaticEvent<float> Hit;
    SpeedBoostCoefficient _boostCoefficient = SpeedBoostCoefficient::PosTen;
    Engine::Ref<Engine::Transform> _indicatorsTransform;
    SpeedBoostCoefficient Coefficient() const { return _boostCoefficient; }
    bool IsCollided() const { return _isCollided; }
    // Wiring by a level builder (see MoneyController::Setup), with the pad's coefficient.
    void Setup(SpeedBoostCoefficient coefficient, WorldController* world, float xAxis, Engine::Transform* looks);

    void SetPos() override;
    void Awake() override;
    void OnDisable() override;
    void OnTriggerEnter(Engine::Collider& other) override;
    static const Engine::FieldTable<SpeedBoostIndicatorController>& Fields();

private:
    Engine::TweenPtr _floatTween, _rotateTween;
    Engine::Ref<MultiWorldController> _multiWorldController;
    bool _isCollided = false;
};

} // namespace CpiTemplate::Game::Scripts
