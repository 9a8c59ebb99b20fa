/*
 * Lays camera shake, coin spin and gate bursts over what the game has placed. GameFeel turns the
 * static game events into a shake, a rumble and, once the world has switched, a burst. CameraShake
 * and CoinSpin share one scheme: late in the frame they note the clean value and write a changed
 * one, and early in the next they put the clean one back, but only if the transform still holds
 * what they wrote. The motions depend on the quality level in the run's state; the rumble does
 * not.
 */
#include "game/feel/Motions.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "game/LevelBehaviour.h"
#include "game/feel/Haptics.h"
#include "game/track/TrackObjects.h"
#include "game/worlds/DualPortalController.h"
#include "game/worlds/MultiWorldController.h"
#include "game/worlds/WorldController.h"
#include "platform/core/GameObject.h"
#include "platform/core/Runtime.h"
#include "platform/render/Camera.h"
#include "platform/render/Effects.h"
#include "platform/spline/SplineFollower.h"
#include "platform/time/Time.h"

namespace CpiTemplate::Game::Scripts {

using namespace Engine;

namespace {
struct MotionState {
    int quality = 10;
};
} // namespace

int MotionSettings::QualityLevel() { return RunState<MotionState>().quality; }
// Levels outside the range are clamped: 0 becomes 1 and 12 becomes 10.
void MotionSettings::SetQualityLevel(int quality) { RunState<MotionState>().quality = std::clamp(quality, 1, 10); }

// --- camera shake -----------------------------------------------------------------------------

void CameraShake::Shake(float amplitude, float seconds) {
    // The negated comparisons also reject NaN, and a positive length keeps the division by
    // _seconds in Apply valid.
    if (!MotionSettings::Enabled() || !(amplitude > 0) || !(seconds > 0)) return;
    // A new shake can't weaken a running one: 0.18 asked for during a 0.3 shake keeps 0.3. The
    // length restarts either way.
    _amplitude = _left > 0 ? std::max(_amplitude, amplitude) : amplitude;
    _seconds = seconds;
    _left = seconds;
}

void CameraShake::OnEnable() {
    Runtime* rt = Runtime::Current();
    // A set _applyHook stands for both hooks, so a repeated enable doesn't register them twice.
    if (!rt || _applyHook) return;
    Ref<CameraShake> self(this);
    // After the camera brain (LateUpdate hook 0) has placed the camera, before anything renders.
    _applyHook = rt->AddHook(Phase::LateUpdate, [self] { if (auto* s = self.Get()) s->Apply(); }, 100);
    // First thing of the next frame, so the brain and the game see the camera where it was put.
    _restoreHook = rt->AddHook(Phase::Input, [self] { if (auto* s = self.Get()) s->Restore(); }, -3000);
}

void CameraShake::OnDisable() {
    // Must come before the hooks go, or a camera disabled in mid-shake would keep the offset.
    Restore();
    _left = 0;
    if (Runtime* rt = Runtime::Current()) {
        if (_applyHook) rt->RemoveHook(_applyHook);
        if (_restoreHook) rt->RemoveHook(_restoreHook);
    }
    _applyHook = _restoreHook = 0;
}

void CameraShake::Apply() {
    _applied = Vector3(0, 0, 0);
    if (_left <= 0) return;
    // Switching motions off ends the shake instead of pausing it, so it doesn't resume when they
    // come back on.
    if (!MotionSettings::Enabled()) {
        _left = 0;
        return;
    }
    _left = std::max(0.f, _left - Time::deltaTime());
    float t = _seconds - _left;
    float k = _left / _seconds;
    // The fade is quadratic: halfway through a 0.18 shake k is 0.5 and the reach is 0.045. On the
    // last frame k is 0, so the shake ends without a jump.
    float fade = _amplitude * k * k;
    // Two incommensurate frequencies: a shake that never repeats within its length, the same in
    // every run.
    constexpr float TwoPi = 6.2831853f;
    // The offset follows the camera's own right and up axes, so it moves within the picture plane
    // and not towards the scene.
    Transform* tr = transform();
    Vector3 right = tr->rotation() * Vector3(1, 0, 0);
    Vector3 up = tr->rotation() * Vector3(0, 1, 0);
    _applied = right * (fade * std::sin(TwoPi * 23.f * t)) + up * (fade * 0.6f * std::sin(TwoPi * 17.f * t + 1.3f));
    _restAt = tr->position();
    _shakenAt = _restAt + _applied;
    tr->SetPosition(_shakenAt);
    _isApplied = true;
}

void CameraShake::Restore() {
    if (!_isApplied) return;
    _isApplied = false;
    Transform* tr = transform();
    // Something else placed the camera since: leave it there.
    if (tr->position() == _shakenAt) tr->SetPosition(_restAt);
}

// --- coin spin and sparkle --------------------------------------------------------------------

void CoinSpin::EnsureSparkle() {
    // Built on the first frame that needs it; later calls find the existing one and return.
    if (_sparkle || !_looks) return;
    GameObject* go = CreateGameObject("Sparkle", transform());
    go->SetLayer(gameObject()->layer());
    go->transform()->SetLocalEulerAngles({-90, 0, 0});
    auto* p = go->AddComponent<ParticleSystem>();
    p->main.loop = true;
    p->main.duration = 1;
    p->main.startLifetime = 0.35f;
    p->main.startSpeed = 0.7f;
    p->main.startSize = 0.09f;
    p->main.startColor = Color(1, 0.97f, 0.75f);
    p->main.gravity = 0;
    p->main.maxParticles = 6;
    p->main.playOnAwake = false;
    p->rateOverTime = 3;
    p->coneAngle = 180;
    p->endColor = Color(1, 1, 1, 0);
    // Its own seed from where the coin stands: coins twinkle out of step, the same in every run.
    Vector3 at = transform()->position();
    // The absolute values keep the sum non-negative for the unsigned cast, and the 1 keeps the
    // seed above zero: x -1.5 and z 10 give 640 + 12 + 1 = 653.
    p->Seed(static_cast<uint32_t>(std::lround(std::abs(at.z) * 64.f + std::abs(at.x) * 8.f)) + 1u);
    p->Play();
    _sparkle = Ref<ParticleSystem>(p);
}

void CoinSpin::Restore() {
    if (!_isSpun) return;
    _isSpun = false;
    Transform* looks = _looks.Get();
    // The coin's own tweens may have turned it since: theirs wins.
    if (looks && looks->localRotation() == _spun) looks->SetLocalRotation(_clean);
}

void CoinSpin::Update() {
    // Before the tweens step: they read and write the coin's rotation without the spin in it.
    Restore();
}

void CoinSpin::LateUpdate() {
    Transform* looks = _looks.Get();
    bool on = MotionSettings::Enabled() && looks && looks->gameObject()->activeInHierarchy();
    if (on) EnsureSparkle();
    if (auto* s = _sparkle.Get()) {
        // Acts only when the state changes, so a running sparkle isn't restarted each frame.
        if (s->gameObject()->activeSelf() != on) {
            if (!on) s->Stop(true);
            s->gameObject()->SetActive(on);
            if (on) s->Play();
        }
        if (on) {
            Vector3 p = looks->localPosition();
            s->transform()->SetLocalPosition(p);
        }
    }
    if (!on) return;
    // Wrapping keeps the angle small however long the coin lives: 359 plus a step of 3 gives 2.
    _angle = std::fmod(_angle + DegreesPerSecond * Time::deltaTime(), 360.f);
    // Update has already taken out the last spin, so this is the rotation the tweens left. Reading
    // it with the spin still in would add the angle up frame after frame.
    _clean = looks->localRotation();
    // The spin is multiplied on the left, so it turns about the parent's vertical axis even when
    // the looks are tilted.
    _spun = AngleAxis(_angle, Vector3(0, 1, 0)) * _clean;
    looks->SetLocalRotation(_spun);
    _isSpun = true;
}

// Update doesn't run on a disabled component, so the spin has to come out here.
void CoinSpin::OnDisable() { Restore(); }

// --- gate burst -------------------------------------------------------------------------------

ParticleSystem* PlayGateBurst(DualPortalController* gate) {
    if (!gate || !MotionSettings::Enabled()) return nullptr;
    GameObject* go = CreateGameObject("GateBurst", gate->transform());
    go->SetLayer(gate->gameObject()->layer());
    go->transform()->SetLocalPosition({0, 2.2f, 0});
    go->transform()->SetLocalEulerAngles({-90, 0, 0});
    auto* p = go->AddComponent<ParticleSystem>();
    p->main.loop = false;
    p->main.duration = 0.2f;
    p->main.startLifetime = 0.55f;
    p->main.startSpeed = 5;
    p->main.startSize = 0.12f;
    p->main.startColor = Color(0.75f, 0.95f, 1);
    p->main.gravity = 0.3f;
    p->main.playOnAwake = false;
    // With no steady rate, the particles come from the single burst alone.
    p->rateOverTime = 0;
    p->bursts = {ParticleSystem::Burst{0, 30}};
    p->coneAngle = 80;
    p->endColor = Color(1, 1, 1, 0);
    // Seeded by the gate's track distance, so it repeats from run to run: a distance of 12.5 gives
    // 200 + 7 = 207.
    p->Seed(static_cast<uint32_t>(std::lround(std::abs(gate->GateDistance()) * 16.f)) + 7u);
    p->Play();
    // Emission of 0.2 s plus a life of 0.55 s is over by 0.75 s, well before the object goes at
    // 1.2 s.
    Destroy(go, 1.2f);
    return p;
}

// --- the director -----------------------------------------------------------------------------

GameFeel* GameFeel::Install() {
    // Returning the existing director keeps repeated calls from subscribing a second set of
    // handlers, which would double each rumble.
    if (auto* existing = FindObjectOfType<GameFeel>(true)) return existing;
    GameObject* go = CreateGameObject("GameFeel");
    go->DontDestroyOnLoad();
    return go->AddComponent<GameFeel>();
}

void GameFeel::OnEnable() {
    // A non-zero token means subscribed. The handlers capture a bare this, so OnDisable must
    // remove them before the object goes away.
    if (!_hitToken) _hitToken = ObstacleController::Hit.Subscribe([this](ObstacleType) { OnObstacleHit(); });
    if (!_passToken) _passToken = DualPortalController::PassTroughPortal.Subscribe([this] { OnPortalPass(); });
    if (!_completedToken)
        _completedToken = ::Game::Scripts::Controllers::LevelBehaviour::Completed.Subscribe(
            [this](bool won) { OnLevelCompleted(won); });
}

void GameFeel::OnDisable() {
    ObstacleController::Hit.Unsubscribe(_hitToken);
    DualPortalController::PassTroughPortal.Unsubscribe(_passToken);
    ::Game::Scripts::Controllers::LevelBehaviour::Completed.Unsubscribe(_completedToken);
    _hitToken = _passToken = _completedToken = 0;
}

MultiWorldController* GameFeel::Level() {
    // This object outlives the scenes, so the level is looked up again whenever the cached
    // reference is empty.
    if (!_level) _level = Ref<MultiWorldController>(FindObjectOfType<MultiWorldController>());
    return _level.Get();
}

void GameFeel::OnObstacleHit() {
    // Played before the motion check, so the rumble also works at quality levels where the shake
    // is off.
    Haptics::Play(Haptics::Hit);
    Camera* cam = Camera::main();
    if (!cam || !MotionSettings::Enabled()) return;
    auto* shake = cam->GetComponent<CameraShake>();
    // Added on the first hit and reused after that; a different main camera gets its own.
    if (!shake) shake = cam->gameObject()->AddComponent<CameraShake>();
    shake->Shake(CameraShake::HitAmplitude, CameraShake::HitSeconds);
}

void GameFeel::OnPortalPass() {
    Haptics::Play(Haptics::GateSwitch);
    MultiWorldController* level = Level();
    if (!level) return;
    // The pass is announced before its portal switches the world: burst in the world it leads to.
    _burstFromWorld = Ref<Component>(level->CurrentActiveWorld());
    // Limits the wait for the world switch to one second of game time. A second pass within it
    // replaces the noted world and starts the wait again.
    _burstWait = 1.f;
}

void GameFeel::OnLevelCompleted(bool isSuccess) {
    if (isSuccess) Haptics::Play(Haptics::Win);
}

// Polls for the switch OnPortalPass is waiting for. A changed active world ends the wait at once;
// if none shows up before the time runs out, the burst plays in the world that is active then.
void GameFeel::Update() {
    if (_burstWait < 0) return;
    MultiWorldController* level = Level();
    WorldController* active = level ? level->CurrentActiveWorld() : nullptr;
    _burstWait -= Time::deltaTime();
    bool switched = active && active != _burstFromWorld.Get();
    if (!switched && _burstWait > 0) return;
    // Cleared before the early returns below, so one pass leads to at most one attempt.
    _burstWait = -1;
    if (!active || !active->_playerSplineController) return;
    // The gate the player is at in the new world: the nearest one by track distance.
    float at = active->_playerSplineController->distance;
    DualPortalController* nearest = nullptr;
    float best = std::numeric_limits<float>::max();
    for (auto& g : active->PortalsOnWorld) {
        DualPortalController* gate = g.Get();
        if (!gate) continue;
        // With the player at 42 and gates at 10, 40 and 80, the gate at 40 wins, 2 away. On a tie
        // the earlier one in the list stays.
        float d = std::abs(gate->GateDistance() - at);
        if (d < best) { best = d; nearest = gate; }
    }
    // A world without gates passes null here; that, like switched-off motions, returns null and
    // isn't counted.
    if (PlayGateBurst(nearest)) ++_gateBursts;
}

} // namespace CpiTemplate::Game::Scripts
