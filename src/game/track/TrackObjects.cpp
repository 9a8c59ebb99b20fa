/*
 * Turns contact with the player into money, speed changes and events for the coins, obstacles and
 * speed pads on a track. Setup hands over looks, world and sideways offset while the object is
 * still inactive; waking it then runs Awake, which finds the follower and collaborators and starts
 * the idle motion of coins and pads. OnTriggerEnter reacts once per object, and only while its
 * world is active, then schedules the object's destruction. The follower holds the place along the
 * track, while _xAxis shifts the looks alone, so the root stays on the centre line.
 */
#include "game/track/TrackObjects.h"

#include <cstdio>

#include "game/PlayerData.h"
#include "game/worlds/MultiWorldController.h"
#include "game/worlds/WorldController.h"
#include "platform/core/GameObject.h"
#include "platform/core/Runtime.h"
#include "game/track/PhysicsLink.h"
#include "platform/render/Effects.h"
#include "platform/resources/FieldTable.h"
#include "platform/spline/SplineFollower.h"
#include "platform/time/Time.h"
#include "platform/tween/Tweens.h"
#include "util/ZalLog.h"

namespace CpiTemplate::Game::Scripts {

using namespace Engine;
using ::Game::Scripts::Models::PlayerData;

// Boosts are signed fractions: PosTwenty gives 0.20, NegFifteen gives -0.15. Level items cast a
// plain number to this enum, so an unlisted value can arrive; it returns false and leaves `boost`
// as the caller set it. The pad builder starts from 0 and so falls back to the slow pad's looks.
bool BoostOf(SpeedBoostCoefficient c, float& boost) {
    switch (c) {
    case SpeedBoostCoefficient::PosTen: boost = 0.10f; return true;
    case SpeedBoostCoefficient::PosTwenty: boost = 0.20f; return true;
    case SpeedBoostCoefficient::PosThirty: boost = 0.30f; return true;
    case SpeedBoostCoefficient::NegFive: boost = -0.05f; return true;
    case SpeedBoostCoefficient::NegTen: boost = -0.10f; return true;
    case SpeedBoostCoefficient::NegFifteen: boost = -0.15f; return true;
    }
    return false;
}

// Same contract as BoostOf. A bird costs as much as a NegFifteen pad, a traffic cone as much as a
// NegFive one.
bool PenaltyOf(ObstacleType t, float& boost) {
    switch (t) {
    case ObstacleType::Bird: boost = -0.15f; return true;
    case ObstacleType::TrafficCone: boost = -0.05f; return true;
    }
    return false;
}

namespace {
// The fields every track object has.
const FieldTable<TrackObject>& TrackObjectFields() {
    static const auto table = FieldTable<TrackObject>()
                                  .Value("_xAxis", &TrackObject::_xAxis)
                                  .Ref("_worldController", &TrackObject::_worldController);
    return table;
}
// Float up and down, sway between -15 and +15 degrees: the idle show of coins and pads.
void FloatAndSway(Transform* t, float floatY, TweenPtr& floatTween, TweenPtr& rotateTween) {
    floatTween = Tweens::DOLocalMoveY(t, floatY, 1.f)->SetEase(Ease::InOutSine)->SetLoops(-1, LoopType::Yoyo);
    Ref<Transform> target(t);
    TweenPtr* slot = &rotateTween;
    // A near-instant turn to -15 sets the starting angle, so the yoyo swings the full 30 degrees,
    // one second each way. The callback then swaps the handle to the endless sway; otherwise a
    // later Kill would reach only the finished first turn.
    rotateTween = Tweens::DOLocalRotate(t, Vector3(0, -15, 0), 0.01f)->OnComplete([target, slot] {
        if (auto* tt = target.Get())
            *slot = Tweens::DOLocalRotate(tt, Vector3(0, 15, 0), 1.f)->SetEase(Ease::InOutSine)->SetLoops(-1, LoopType::Yoyo);
    });
}
} // namespace

// Reads 0 until PlaceOnTrack has found a follower, and also when the object has none.
float TrackObject::TrackDistance() const { return _splineController ? _splineController->distance : 0.f; }

// Lets the follower settle the object for 2 s, then switches it off to save the per-frame
// placement and applies the sideways offset once more. The object may be collected and destroyed
// within that time, hence the Ref checked inside the callback.
void TrackObject::PlaceOnTrack() {
    _splineController = Ref<SplineFollower>(GetComponent<SplineFollower>());
    Ref<TrackObject> self(this);
    Tween::DelayedCall(2.f, [self] {
        auto* me = self.Get();
        if (!me) return;
        if (auto* s = me->_splineController.Get()) s->SetEnabled(false);
        me->SetPos();
    });
}

// `at` is the looks transform. A burst with the same parent as the looks belongs to this object
// and stays put; any other is moved to the looks first. Activating comes before Stop and Play, so
// a burst kept inactive also shows, and one still running from the last hit starts afresh.
void TrackObject::PlayBurst(ParticleSystem* burst, Transform* at) {
    if (!burst) return;
    // A burst shared by the objects of a world is brought to the one that plays it.
    if (at && burst->transform()->parent() != at->parent()) burst->transform()->SetPosition(at->position());
    burst->gameObject()->SetActive(true);
    burst->Stop(true);
    burst->Play();
}

// An object without a world counts as inactive, so its contacts are ignored.
bool TrackObject::WorldIsActive() const { return _worldController && _worldController->IsActive(); }

void TrackObject::SetLocalX(Transform* t, float x) {
    // Looks are null when their template is missing; the piece still works through its trigger.
    if (!t) return;
    Vector3 p = t->localPosition();
    t->SetLocalPosition(Vector3(x, p.y, p.z));
}

// --- coins ------------------------------------------------------------------------------------

REGISTER_COMPONENT(MoneyController);

// Call before the object wakes: Awake starts the float on the looks given here and searches the
// parents only if no world is set.
void MoneyController::Setup(WorldController* world, float xAxis, Transform* looks, ParticleSystem* burst) {
    _moneyTransform = Ref<Transform>(looks);
    _burstParticleSystem = Ref<ParticleSystem>(burst);
    _worldController = Ref<WorldController>(world);
    _xAxis = xAxis;
    SetPos();
}

void ObstacleController::Setup(ObstacleType type, WorldController* world, float xAxis, Transform* looks,
                               ParticleSystem* burst) {
    _type = type;
    _modelTransform = Ref<Transform>(looks);
    _burstParticleSystem = Ref<ParticleSystem>(burst);
    _worldController = Ref<WorldController>(world);
    _xAxis = xAxis;
    SetPos();
}

void SpeedBoostIndicatorController::Setup(SpeedBoostCoefficient coefficient, WorldController* world, float xAxis,
                                          Transform* looks) {
    _boostCoefficient = coefficient;
    _indicatorsTransform = Ref<Transform>(looks);
    _worldController = Ref<WorldController>(world);
    _xAxis = xAxis;
    SetPos();
}

// The strings are the keys used by data, so renaming one breaks the templates that name it. The
// collider is absent because Awake looks it up.
const FieldTable<MoneyController>& MoneyController::Fields() {
    static const auto table = FieldTable<MoneyController>()
                                  .Inherit(TrackObjectFields())
                                  .Ref("_moneyTransform", &MoneyController::_moneyTransform)
                                  .Ref("_particleSystem", &MoneyController::_particleSystem)
                                  .Ref("_burstParticleSystem", &MoneyController::_burstParticleSystem);
    return table;
}

void MoneyController::SetPos() {
    SetLocalX(_moneyTransform.Get(), _xAxis);
    if (auto* p = _particleSystem.Get()) SetLocalX(p->transform(), _xAxis);
    // Only a burst directly below this coin is shifted. One shared by the world must not be
    // dragged about by each coin that is placed.
    if (auto* p = _burstParticleSystem.Get(); p && p->transform()->parent() == transform()) SetLocalX(p->transform(), _xAxis);
}

void MoneyController::Awake() {
    if (!_worldController) _worldController = Ref<WorldController>(GetComponentInParent<WorldController>());
    PlaceOnTrack();
    // The trigger has to be on the object before it wakes, or this stays null and the pickup
    // cannot switch it off.
    _sphereCollider = Ref<Component>(PhysicsLink::FindCollider(gameObject()));
    // The looks bob between their starting height and 0.75.
    if (auto* m = _moneyTransform.Get()) FloatAndSway(m, 0.75f, _floatTween, _rotateTween);
    if (auto* p = _particleSystem.Get()) p->Play();
    if (auto* p = _burstParticleSystem.Get()) p->Stop();
}

void MoneyController::KillTweens() {
    if (_floatTween) _floatTween->Kill();
    if (_rotateTween) _rotateTween->Kill();
}

// The tweens loop for ever, so they are ended here, whether the coin is switched off or destroyed.
void MoneyController::OnDisable() { KillTweens(); }

void MoneyController::OnTriggerEnter(Collider& other) {
    if (_collected || !PhysicsLink::OwnerOf(other)->CompareTag(PlayerTag) || !WorldIsActive()) return;
    _collected = true; // a second contact in the same step must not pay twice
    PlayerData::SetCurrencyAmount(PlayerData::CurrencyAmount() + 1);
    static const ZaltroLog::ZalLog log("MoneyController", ZaltroLog::DebugLevels::Info);
    char at[32];
    std::snprintf(at, sizeof at, "%.4f", Time::unscaledTimeAsDouble());
    log.Info(std::string("Coin picked up at ") + at + " s, balance " + std::to_string(PlayerData::CurrencyAmount()));
    // Raised after the balance is updated, so listeners read the new amount.
    if (PickedUp.HasSubscribers()) PickedUp.Raise();
    if (auto* c = _sphereCollider.Get()) c->SetEnabled(false);
    if (auto* p = _particleSystem.Get()) p->Stop();
    PlayBurst(_burstParticleSystem.Get(), _moneyTransform.Get());
    KillTweens();
    // Only the looks and idle particles are hidden. The root stays active for the half second
    // before it is destroyed, which gives a burst below it time to show.
    if (auto* m = _moneyTransform.Get()) m->gameObject()->SetActive(false);
    if (auto* p = _particleSystem.Get()) p->gameObject()->SetActive(false);
    Ref<GameObject> go(gameObject());
    Tween::DelayedCall(0.5f, [go] {
        if (auto* g = go.Get()) Destroy(g);
    });
}

// --- obstacles --------------------------------------------------------------------------------

REGISTER_COMPONENT(ObstacleController);

const FieldTable<ObstacleController>& ObstacleController::Fields() {
    static const auto table = FieldTable<ObstacleController>()
                                  .Inherit(TrackObjectFields())
                                  .Enum("_type", &ObstacleController::_type,
                                        {{"Bird", ObstacleType::Bird}, {"TrafficCone", ObstacleType::TrafficCone}})
                                  .Ref("_modelTransform", &ObstacleController::_modelTransform)
                                  .Ref("_burstParticleSystem", &ObstacleController::_burstParticleSystem);
    return table;
}

void ObstacleController::SetPos() {
    SetLocalX(_modelTransform.Get(), _xAxis);
    if (auto* p = _burstParticleSystem.Get(); p && p->transform()->parent() == transform()) SetLocalX(p->transform(), _xAxis);
}

// Needs the collider and, for the parent search, its place below the world to be in order already.
// There is no idle tween here, so no OnDisable is needed to end one.
void ObstacleController::Awake() {
    PlaceOnTrack();
    _collider = Ref<Component>(PhysicsLink::FindCollider(gameObject()));
    _multiWorldController = Ref<MultiWorldController>(FindObjectOfType<MultiWorldController>(true));
    if (!_worldController) _worldController = Ref<WorldController>(GetComponentInParent<WorldController>());
    if (auto* p = _burstParticleSystem.Get()) p->Stop();
}

void ObstacleController::OnTriggerEnter(Collider& other) {
    if (_isCollided || !WorldIsActive() || !PhysicsLink::OwnerOf(other)->CompareTag(PlayerTag)) return;
    _isCollided = true;
    if (auto* c = _collider.Get()) c->SetEnabled(false);
    float boost = 0;
    // The contact is already spent at this point: an unlisted type gives no penalty, event or
    // burst, and the obstacle stays with its trigger off.
    if (!PenaltyOf(_type, boost)) return;
    if (auto* m = _multiWorldController.Get()) m->SetBoost(boost);
    if (Hit.HasSubscribers()) Hit.Raise(_type);
    PlayBurst(_burstParticleSystem.Get(), _modelTransform.Get());
    Ref<GameObject> go(gameObject());
    // Unlike a coin, the model stays visible until the object goes, a quarter of a second after
    // the hit.
    Tween::DelayedCall(0.25f, [go] {
        if (auto* g = go.Get()) Destroy(g);
    });
}

// --- speed pads -------------------------------------------------------------------------------

REGISTER_COMPONENT(SpeedBoostIndicatorController);

const FieldTable<SpeedBoostIndicatorController>& SpeedBoostIndicatorController::Fields() {
    using C = SpeedBoostCoefficient;
    static const auto table = FieldTable<SpeedBoostIndicatorController>()
                                  .Inherit(TrackObjectFields())
                                  .Enum("_boostCoefficient", &SpeedBoostIndicatorController::_boostCoefficient,
                                        {{"PosTen", C::PosTen}, {"PosTwenty", C::PosTwenty}, {"PosThirty", C::PosThirty},
                                         {"NegFive", C::NegFive}, {"NegTen", C::NegTen}, {"NegFifteen", C::NegFifteen}})
                                  .Ref("_indicatorsTransform", &SpeedBoostIndicatorController::_indicatorsTransform);
    return table;
}

void SpeedBoostIndicatorController::SetPos() { SetLocalX(_indicatorsTransform.Get(), _xAxis); }

void SpeedBoostIndicatorController::Awake() {
    PlaceOnTrack();
    if (!_worldController) _worldController = Ref<WorldController>(GetComponentInParent<WorldController>());
    _multiWorldController = Ref<MultiWorldController>(FindObjectOfType<MultiWorldController>(true));
    if (auto* t = _indicatorsTransform.Get()) FloatAndSway(t, 0.5f, _floatTween, _rotateTween);
}

// Also runs when a hit deactivates the pad, which ends the endless float and sway before the
// delayed destruction.
void SpeedBoostIndicatorController::OnDisable() {
    if (auto* t = _indicatorsTransform.Get()) Tween::Kill(t);
    if (_floatTween) _floatTween->Kill();
    if (_rotateTween) _rotateTween->Kill();
}

void SpeedBoostIndicatorController::OnTriggerEnter(Collider& other) {
    if (_isCollided || !WorldIsActive() || !PhysicsLink::OwnerOf(other)->CompareTag(PlayerTag)) return;
    _isCollided = true;
    float boost = 0;
    // An unlisted coefficient leaves the pad standing, but it no longer reacts, since the flag is
    // already set.
    if (!BoostOf(_boostCoefficient, boost)) return;
    if (auto* m = _multiWorldController.Get()) m->SetBoost(boost);
    if (Hit.HasSubscribers()) Hit.Raise(boost);
    // Hides looks and trigger together, so the collider needs no separate switch. It comes after
    // the boost and the event, so listeners run while the pad is still active.
    gameObject()->SetActive(false);
    Ref<GameObject> go(gameObject());
    Tween::DelayedCall(1.f, [go] {
        if (auto* g = go.Get()) Destroy(g);
    });
}

} // namespace CpiTemplate::Game::Scripts
