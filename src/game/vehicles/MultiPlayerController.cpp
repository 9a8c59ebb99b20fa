/*
 * Turns input into the speed and sideways position of a vehicle, and its motion into tilt,
 * steering and wheel spin. Press and release start tweens that feed ChangeSpeed, which hands one
 * value to the path follower and the animation component. Drags only move a target; Update eases
 * the model towards it and passes the measured sideways velocity to PlayTurnAnimation, from which
 * the animation component's own Update makes angles. Awake does not subscribe to input:
 * SubToInputs does, and a portal pass or the end of the run drops it again.
 */
#include "game/vehicles/MultiPlayerController.h"

#include <cmath>

#include "game/input/InputController.h"
#include "game/worlds/DualPortalController.h"
#include "game/worlds/LevelLink.h"
#include "game/worlds/WorldController.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/render/Effects.h"
#include "platform/spline/SplineFollower.h"
#include "platform/time/Time.h"
#include "platform/tween/Tweens.h"
#include "platform/vcam/VirtualCamera.h"

namespace CpiTemplate::Game::Scripts {

using namespace Engine;
using ::Game::Scripts::Controllers::InputController;

REGISTER_COMPONENT(MultiPlayerController);

void MultiPlayerController::Setup(GameObject* model, VirtualCamera* cam, TextMesh* label, float speed, float boostDecay,
                                  float inputSensitivity) {
    _model = Ref<GameObject>(model);
    _cam = Ref<VirtualCamera>(cam);
    _text = Ref<TextMesh>(label);
    _movementSpeed = speed;
    _boostDecay = boostDecay;
    _inputSensitivity = inputSensitivity;
}

const FieldTable<MultiPlayerController>& MultiPlayerController::Fields() {
    using P = MultiPlayerController;
    static const auto table = FieldTable<P>()
                                  .Value("_inputSensitivity", &P::_inputSensitivity)
                                  .Value("_movementSpeed", &P::_movementSpeed)
                                  .Value("_boostDecay", &P::_boostDecay)
                                  .Value("_moveRange", &P::_moveRange)
                                  .Value("_portalPassXPos", &P::_portalPassXPos)
                                  .Ref("_model", &P::_model)
                                  .Ref("_cam", &P::_cam)
                                  .Ref("_text", &P::_text);
    return table;
}

float MultiPlayerController::CurrentPlayerXPos() const {
    auto* m = _model.Get();
    return m ? m->transform()->localPosition().x : 0.f;
}

WorldController* MultiPlayerController::World() const { return _worldController.Get(); }
SplineFollower* MultiPlayerController::SplineController() const { return _splineController.Get(); }

// The follower must be found before StopMove, which reads its speed as the tween's start. Taking
// the model's X here keeps the first velocity in Update from being a jump away from 0.
void MultiPlayerController::Awake() {
    _endReached = false;
    _worldController = Ref<WorldController>(GetComponentInParent<WorldController>());
    _splineController = Ref<SplineFollower>(GetComponent<SplineFollower>());
    _levelBehaviour = Ref<Component>(LevelLink::FindLevel());
    _multiPlayerAnimationController = Ref<MultiPlayerAnimationController>(GetComponent<MultiPlayerAnimationController>());
    if (auto* m = _model.Get()) _previousXPos = m->transform()->localPosition().x;
    _passToken = DualPortalController::PassTroughPortal.Subscribe([this] { PortalPassSeq(); });
    // Only _movementSpeed changes here; a speed tween already running keeps the target it was made
    // with.
    _worldToken = WorldController::NewWorldActivated.Subscribe([this](float speed) { OnNewWorldActivated(speed); });
    StopMove();
}

// The world subscription is kept until OnDestroy, so a disabled vehicle still takes over the speed
// of a newly activated world.
void MultiPlayerController::OnDisable() {
    UnSubToInputs();
    DualPortalController::PassTroughPortal.Unsubscribe(_passToken);
    _passToken = 0;
}

void MultiPlayerController::OnDestroy() {
    WorldController::NewWorldActivated.Unsubscribe(_worldToken);
    _worldToken = 0;
    KillTweens();
    if (_passXTween) _passXTween->Kill();
    if (_passDelay) _passDelay->Kill();
}

void MultiPlayerController::SubToInputs() {
    UnSubToInputs(); // never twice: one press must not start two speed tweens
    _downToken = InputController::PointerDown.Subscribe([this](Vector2 p) { StartToMove(p); });
    _upToken = InputController::PointerUp.Subscribe([this] { StopMove(); });
    _dragToken = InputController::ScaledDragging.Subscribe([this](Vector3 p, Vector3 d) { ChangePos(p, d); });
}

void MultiPlayerController::UnSubToInputs() {
    InputController::PointerDown.Unsubscribe(_downToken);
    InputController::PointerUp.Unsubscribe(_upToken);
    InputController::ScaledDragging.Unsubscribe(_dragToken);
    _downToken = _upToken = _dragToken = 0;
}

void MultiPlayerController::KillTweens() {
    if (_speedTween) _speedTween->Kill();
    if (_displayTween) _displayTween->Kill();
    _speedTween.reset();
    _displayTween.reset();
}

// Starts from the follower's present speed, so a press in mid-braking does not jump. With speed 8
// and boost 0.2 the target is 8 * 1.2 = 9.6, fixed when the tween is made.
void MultiPlayerController::StartToMove(Vector2) {
    KillTweens();
    float from = _splineController ? _splineController->speed : _currentSpeed;
    _speedTween = Tween::To([from] { return from; }, [this](float v) { ChangeSpeed(v); },
                            _movementSpeed * (1 + _boostPer), 0.5f)
                      ->SetTarget(this);
}

void MultiPlayerController::StopMove() {
    KillTweens();
    float from = _splineController ? _splineController->speed : _currentSpeed;
    _speedTween = Tween::To([from] { return from; }, [this](float v) { ChangeSpeed(v); }, 0.f, 0.5f)->SetTarget(this);
    float shown = _displaySpeed;
    _displayTween = Tween::To([shown] { return shown; }, [this](float v) { ChangeText(v); }, 0.f, 0.5f)->SetTarget(this);
}

// The step scales with the speed ratio, so a standing vehicle cannot slide: at full speed, 0.02 s,
// sensitivity 200 and a delta of 0.1 give 0.4 units, at half speed 0.2.
void MultiPlayerController::ChangePos(Vector3, Vector3 delta) {
    float ratio = _movementSpeed != 0 ? _currentSpeed / _movementSpeed : 0.f;
    _pos.x += Time::deltaTime() * (_inputSensitivity * ratio * delta.x);
    _pos.x = Mathf::Clamp(_pos.x, -_moveRange, _moveRange);
}

void MultiPlayerController::ChangeSpeed(float speed) {
    if (auto* s = _splineController.Get()) s->speed = speed;
    if (auto* a = _multiPlayerAnimationController.Get()) a->CurrentSpeed = speed;
    _currentSpeed = speed;
}

void MultiPlayerController::ChangeText(float value) {
    _displaySpeed = value;
    if (auto* t = _text.Get()) {
        std::string label = std::to_string(static_cast<long>(std::trunc(value))) + " mph";
        if (label != t->text()) t->SetText(std::move(label)); // a new text is laid out again
    }
}

// Boosts add up within -1 to 1 and fade in Update. A total at or under FatalBoost ends the run:
// -0.7 with a penalty of -0.2 gives -0.9, which is fatal.
void MultiPlayerController::SetBoost(float boost) {
    if (InputController::IsPressed()) StartToMove(Vector2(0, 0));
    _boostPer = Mathf::Clamp(_boostPer + boost, -1.f, 1.f);
    if (_boostPer <= FatalBoost) {
        Debug::Log(std::to_string(_boostPer));
        // The value stays at -1, since Update stops the fading once OnEndReached has set
        // _endReached.
        _boostPer = -1;
        OnEndReached();
        LevelLink::Complete(_levelBehaviour.Get(), false, 0);
    }
}

void MultiPlayerController::PortalPassSeq() {
    UnSubToInputs();
    float x = CurrentPlayerXPos();
    // Keeps the size and takes the sign of the current X: with 1, a model at -0.4 goes to -1, one
    // at 0 or 0.4 to 1. The field still has the last pass's sign, hence abs.
    _portalPassXPos = x < 0 ? -std::abs(_portalPassXPos) : std::abs(_portalPassXPos);
    if (auto* m = _model.Get()) {
        if (_passXTween) _passXTween->Kill();
        _passXTween = Tweens::DOLocalMoveX(m->transform(), _portalPassXPos, 0.2f);
    }
    if (_speedTween) _speedTween->Kill();
    float from = _currentSpeed;
    _speedTween = Tween::To([from] { return from; }, [this](float v) { ChangeSpeed(v); }, 5.f, 0.05f)->SetTarget(this);
    Ref<MultiPlayerController> self(this);
    if (_passDelay) _passDelay->Kill();
    _passDelay = Tween::DelayedCall(0.1f, [self] {
        auto* me = self.Get();
        if (!me) return;
        // The press may have begun or ended while unsubscribed, so the present state decides, not
        // the missed event.
        if (InputController::IsPressed()) me->StartToMove(Vector2(0, 0));
        else me->StopMove();
        me->SubToInputs();
    });
}

// Ends control for good: the follower is switched off and StopMove runs the speed down to 0.
// Update no longer writes the label after this, so StopMove's display tween brings it to 0.
// Returns null without a model.
Transform* MultiPlayerController::OnEndReached() {
    UnSubToInputs();
    if (auto* c = _cam.Get()) c->SetEnabled(false);
    if (auto* s = _splineController.Get()) s->SetEnabled(false);
    _endReached = true;
    StopMove();
    return _model ? _model->transform() : nullptr;
}

void MultiPlayerController::Update() {
    float dt = Time::deltaTime();
    if (!_endReached) {
        _boostPer = Mathf::Lerp(_boostPer, 0.f, dt * _boostDecay);
        // Lerp only nears 0, so the rest is cut off here.
        if (std::abs(_boostPer) < 0.01f) _boostPer = 0;
        // While pressed, the speed also follows the target as the boost changes, which the tween's
        // fixed end value cannot do.
        if (InputController::IsPressed())
            ChangeSpeed(Mathf::Lerp(_currentSpeed, _movementSpeed * (1 + _boostPer), dt * 3));
        bool plane = _worldController && _worldController->Name == Worlds::Plane;
        // At speed 8 without boost a car shows 8 * 40 = 320, the plane 8 * 150 = 1200.
        ChangeText(_currentSpeed * (1 + _boostPer) * (plane ? PlaneSpeedFactor : CarSpeedFactor));
    }
    auto* m = _model.Get();
    if (!m) return;
    Transform* mt = m->transform();
    float ratio = _movementSpeed != 0 ? _currentSpeed / _movementSpeed : 0.f;
    Vector3 lp = mt->localPosition();
    // Share of the gap closed in this frame: 0.06 at full speed and 0.02 s, none at speed 0. _pos
    // has Y and Z 0, so the model is drawn to local Y and Z 0 as well.
    float t = Mathf::Clamp01(dt * ratio * 3);
    mt->SetLocalPosition(lp + (_pos - lp) * t);
    // dt is the divisor below, so a frame of 0 s is left out. Moving 0.04 in 0.02 s gives a
    // velocity of 2.
    if (_worldController && _worldController->IsActive() && dt > 0) {
        _velocityX = (mt->localPosition().x - _previousXPos) / dt;
        if (auto* a = _multiPlayerAnimationController.Get()) a->PlayTurnAnimation(_worldController.Get(), _velocityX);
    }
    // Kept up even in an inactive world, so the first velocity after activation covers one frame
    // only.
    _previousXPos = mt->localPosition().x;
}

// ---------------------------------------------------------------------------------------------

REGISTER_COMPONENT(MultiPlayerAnimationController);

namespace {
// Depth-first search that tests root itself first; returns the first exact name match or null.
Transform* FindBelow(Transform* root, const std::string& name) {
    if (!root) return nullptr;
    if (root->gameObject()->Name() == name) return root;
    for (Transform* c : root->children())
        if (Transform* t = FindBelow(c, name)) return t;
    return nullptr;
}
} // namespace

void MultiPlayerAnimationController::SetModel(Transform* body) {
    _modelTransform = Ref<Transform>(body);
    _modelLeftWheelTransform = Ref<Transform>(FindBelow(body, "WheelFL"));
    _modelRightWheelTransform = Ref<Transform>(FindBelow(body, "WheelFR"));
    _modelLeftWheelTransformRear = Ref<Transform>(FindBelow(body, "WheelRL"));
    _modelRightWheelTransformRear = Ref<Transform>(FindBelow(body, "WheelRR"));
    _barrels = Ref<Transform>(FindBelow(body, "Barrels"));
}

const FieldTable<MultiPlayerAnimationController>& MultiPlayerAnimationController::Fields() {
    using A = MultiPlayerAnimationController;
    static const auto table = FieldTable<A>()
                                  .Value("_speed", &A::_speed)
                                  .Value("_barrelSpeed", &A::_barrelSpeed)
                                  .Value("_modelSpeed", &A::_modelSpeed)
                                  .Value("_modelDriftSpeed", &A::_modelDriftSpeed)
                                  .Value("_wheelRotationSpeed", &A::_wheelRotationSpeed)
                                  .Ref("_modelTransform", &A::_modelTransform)
                                  .Ref("_modelRightWheelTransform", &A::_modelRightWheelTransform)
                                  .Ref("_modelRightWheelTransformRear", &A::_modelRightWheelTransformRear)
                                  .Ref("_modelLeftWheelTransform", &A::_modelLeftWheelTransform)
                                  .Ref("_modelLeftWheelTransformRear", &A::_modelLeftWheelTransformRear)
                                  .Ref("_barrels", &A::_barrels)
                                  .RefList<TrailRenderer>("_skidMarks", &A::_skidMarks);
    return table;
}

void MultiPlayerAnimationController::Awake() {
    _worldController = Ref<WorldController>(GetComponentInParent<WorldController>());
}

// Stores the sideways velocity for Update. It stays until the next call, so the pose holds when
// the calls stop. The plane takes it with the opposite sign.
void MultiPlayerAnimationController::PlayTurnAnimation(WorldController* world, float direction) {
    if (!world) return;
    int w = static_cast<int>(world->Name);
    if (w < 0 || w > static_cast<int>(Worlds::Sport)) return;
    _moveX = world->Name == Worlds::Plane ? -direction : direction;
}

// Yaw with a slight roll: _currentX 2 with _modelSpeed 8 gives 16 and 4.8 degrees.
void MultiPlayerAnimationController::Body() {
    if (auto* m = _modelTransform.Get()) {
        float yaw = _currentX * _modelSpeed;
        m->SetLocalEulerAngles(Vector3(0, yaw, yaw * 0.3f));
    }
}

// All four wheels share the spin angle, but only the front pair steers; a steerSign of -1 turns it
// against the body.
void MultiPlayerAnimationController::Wheels(float steerSign) {
    Vector3 front(_currentWheelRotation, steerSign * _currentX * _speed, 0);
    Vector3 rear(_currentWheelRotation, 0, 0);
    if (auto* t = _modelRightWheelTransform.Get()) t->SetLocalEulerAngles(front);
    if (auto* t = _modelLeftWheelTransform.Get()) t->SetLocalEulerAngles(front);
    if (auto* t = _modelRightWheelTransformRear.Get()) t->SetLocalEulerAngles(rear);
    if (auto* t = _modelLeftWheelTransformRear.Get()) t->SetLocalEulerAngles(rear);
}

void MultiPlayerAnimationController::Update() {
    // fmod keeps the angle under one turn: 350 plus 8 * 5 becomes 30.
    _currentWheelRotation = std::fmod(_currentWheelRotation + CurrentSpeed * _wheelRotationSpeed, 360.f);
    _currentX = _moveX;
    Worlds world = _worldController ? _worldController->Name : Worlds::Cop;
    switch (world) {
    case Worlds::Cop:
    case Worlds::F1:
    case Worlds::Monster:
        Body();
        Wheels(1);
        break;
    case Worlds::PickUp:
        Body();
        Wheels(1);
        if (auto* b = _barrels.Get()) b->SetLocalEulerAngles(Vector3(0, 0, _currentX * _barrelSpeed));
        break;
    case Worlds::Plane:
        Body();
        // Replaces the angles set by Body, so the plane rolls without yaw.
        if (auto* m = _modelTransform.Get()) m->SetLocalEulerAngles(Vector3(0, 0, _currentX * _speed));
        break;
    case Worlds::Sport:
        // Drift yaw is capped at 60 degrees, reached at a velocity of 3 with factor 20; the roll
        // has no cap.
        if (auto* m = _modelTransform.Get())
            m->SetLocalEulerAngles(Vector3(0, Mathf::Clamp(_currentX * _modelDriftSpeed, -60.f, 60.f), _currentX * _modelSpeed * 0.3f));
        Wheels(-1);
        break;
    }
    // Sliding either way leaves marks; the threshold keeps the slow end of the easing from drawing
    // them.
    bool emit = std::abs(_moveX) > 0.1f;
    for (auto& s : _skidMarks)
        if (auto* t = dynamic_cast<TrailRenderer*>(s.Get())) t->SetEmitting(emit);
}

} // namespace CpiTemplate::Game::Scripts
