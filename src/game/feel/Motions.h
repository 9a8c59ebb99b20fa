#pragma once
// Small motions that make the game feel alive but change nothing it decides: a short camera shake
// on an obstacle hit, the coins' idle spin and sparkle, a burst at the gate when the world
// switches. They run only at the quality levels of capable devices: live tuning sets levels 1-8
// when a device misses three quarters of its target frame rate (a quick tune never picks 9 or
// 10), and there every motion is off. They draw nothing from the game's random source, move only
// looks (never a collider, a follower or the vehicle) and read the scaled game clock, so a seeded
// fixed-step run plays out the same with them as without them.
#include <cstdint>

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace Engine {
class ParticleSystem;
class Transform;
} // namespace Engine

namespace CpiTemplate::Game::Scripts {

class DualPortalController;
class MultiWorldController;

// The quality level the motions follow (1 lowest .. 10 highest; 10 until live tuning applies one).
// State of the run; the app forwards every quality setting live tuning applies.
class MotionSettings {
public:
    static constexpr int MinQualityForMotions = 9;
    static int QualityLevel();
    static void SetQualityLevel(int quality);
    static bool Enabled() { return QualityLevel() >= MinQualityForMotions; }
};

// A decaying shake of the camera it sits on, applied after the camera rig has placed the camera
// for the frame and taken out again at the start of the next, so the rig never sees it.
class CameraShake : public Engine::Component {
public:
    static constexpr float HitAmplitude = 0.18f; // world units
    static constexpr float HitSeconds = 0.3f;

    // Starts (or restarts, keeping the larger amplitude) a shake. Nothing while motions are off.
    void Shake(float amplitude, float seconds);
    bool Shaking() const { return _left > 0; }
    // The offset applied this frame (zero when still).
    Engine::Vector3 Offset() const { return _applied; }

    void OnEnable() override;
    void OnDisable() override;

private:
    void Apply();
    void Restore();
    int _applyHook = 0, _restoreHook = 0;
    float _amplitude = 0, _seconds = 0, _left = 0;
    Engine::Vector3 _applied{0, 0, 0};
    Engine::Vector3 _restAt{0, 0, 0};
    Engine::Vector3 _shakenAt{0, 0, 0};
    bool _isApplied = false;
};

// A coin's idle spin about the vertical axis and a faint sparkle around it, on its looks only.
// The level builder adds one to every coin with the coin's looks.
class CoinSpin : public Engine::Component {
public:
    static constexpr float DegreesPerSecond = 180;

    void Setup(Engine::Transform* looks) { _looks = Engine::Ref<Engine::Transform>(looks); }
    float Angle() const { return _angle; }
    // Whether the frame just drawn showed the coin turned by its spin.
    bool Spinning() const { return _isSpun; }
    Engine::ParticleSystem* Sparkle() const { return _sparkle.Get(); }

    void Update() override;
    void LateUpdate() override;
    void OnDisable() override;

private:
    void EnsureSparkle();
    void Restore();
    Engine::Ref<Engine::Transform> _looks;
    Engine::Ref<Engine::ParticleSystem> _sparkle;
    float _angle = 0;
    Engine::Quaternion _clean{1, 0, 0, 0};
    Engine::Quaternion _spun{1, 0, 0, 0};
    bool _isSpun = false;
};

// Plays a one-off burst of light at a gate (a child of the gate on its world's layer, removed
// when it has faded). Returns it, or null while motions are off.
Engine::ParticleSystem* PlayGateBurst(DualPortalController* gate);

// The director of the feel: one per run on an object that survives scene changes. It shakes the
// main camera on an obstacle hit, bursts the gate once a portal pass has switched the world, and
// plays the haptic pulses (see Haptics).
class GameFeel : public Engine::Component {
public:
    // Adds it once; the scene rig of every level asks for it.
    static GameFeel* Install();
    // Gate bursts played so far (for tests and the log).
    int GateBursts() const { return _gateBursts; }

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void OnObstacleHit();
    void OnPortalPass();
    void OnLevelCompleted(bool isSuccess);
    MultiWorldController* Level();

    Engine::Ref<MultiWorldController> _level;
    Engine::Ref<Engine::Component> _burstFromWorld; // the world a pass started in
    float _burstWait = -1;                           // < 0: no burst pending
    int _gateBursts = 0;
    uint64_t _hitToken = 0, _passToken = 0, _completedToken = 0;
};

} // namespace CpiTemplate::Game::Scripts
