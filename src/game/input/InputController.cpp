/*
 * Translates the UI system's pointer callbacks into static events for the game. A drag start
 * launches a coroutine that holds DragBegin back until the finger leaves the dead zone; OnDrag
 * sets _joystickEnabled and the coroutine polls it. Each drag is then reported in the form
 * inputType selects, and a release stops any wait still running. _active holds back most events,
 * but Pressed and ScaledDragging go out regardless.
 */
#include "game/input/InputController.h"

#include "game/autoplay/AutoplayBot.h"
#include "game/input/KeyboardGamepadInput.h"

#include "platform/app/Application.h"
#include "platform/core/GameObject.h"
#include "platform/input/Screen.h"
#include "platform/render/Camera.h"
#include "platform/ui/Graphic.h"
#include "scheduling/CoroutineController.h"

namespace Game::Scripts::Controllers {

using namespace Engine;
using ZaltroCoroutine::CoroutineController;

REGISTER_COMPONENT(InputController);

const FieldTable<InputController>& InputController::Fields() {
    static const auto table = FieldTable<InputController>()
                                  .Enum("InputType", &InputController::inputType,
                                        {{"LocalJoystick", InputType::LocalJoystick},
                                         {"ScreenSpace", InputType::ScreenSpace},
                                         {"ScaledScreenSpace", InputType::ScaledScreenSpace}})
                                  .Ref("_raycastCatcher", &InputController::SetRaycastCatcher);
    return table;
}

void InputController::SetRaycastCatcher(Image* image) { _raycastCatcher = Ref<Image>(image); }

void InputController::OnAwake() {}

void InputController::Start() {
    _joystickEnabled = false;
    _idle = false;
    _halfScreen = Vector2(Screen::width() * 0.5f, Screen::height() * 0.5f);
    // Keys and controllers hold the same pointer as a finger; the bot of --autoplay holds it instead.
    if (!CpiTemplate::Game::Scripts::AutoplayBot::RequestedOnCommandLine() && !GetComponent<KeyboardGamepadInput>())
        gameObject()->AddComponent<KeyboardGamepadInput>();
}

Camera* InputController::MainCamera() {
    if (!_mainCamera) _mainCamera = Ref<Camera>(Camera::main());
    return _mainCamera.Get();
}

void InputController::OnPointerDown(const PointerEventData& e) {
    // Raised before the flag is set, so PointerDown listeners still see the earlier IsPressed(),
    // while Pressed listeners see true.
    if (_active) PointerDown.Raise(e.pressPosition);
    Pressing() = true;
    Pressed.Raise(true);
}

void InputController::OnPointerUp(const PointerEventData&) {
    if (_active) PointerUp.Raise();
    // A press released inside the dead zone ends its wait here, so no DragBegin follows after the
    // finger is up.
    StopJoystickWait();
    Pressing() = false;
    Pressed.Raise(false);
    _cachedEvent.reset();
}

void InputController::OnBeginDrag(const PointerEventData& e) {
    _dragStart = e.position;
    if (inputType == InputType::ScaledScreenSpace) {
        Vector2 d = CalculateInputDirection(e);
        // Sets the base for the first delta; otherwise it would span the gap from where the
        // previous drag ended.
        _lastScaledDragPos = Vector3(d.x, d.y, 0);
    }
    // Override: the wait of an earlier drag is replaced.
    Ref<InputController> self(this);
    // Copied because the callback runs after this call has returned, when the reference may no
    // longer be valid.
    PointerEventData event = e;
    CoroutineController::StartCoroutine(WaitForJoystickEnabled(), std::string(WaitJoystickCoroutineKey), true,
                                        [self, event](bool isStopped) {
                                            if (auto* me = self.Get()) me->OnWaitFinished(isStopped, event);
                                        });
}

void InputController::OnWaitFinished(bool isStopped, const PointerEventData& e) {
    if (isStopped) return; // pointer up or a toggle ended the wait
    _idle = false;
    if (_active) {
        DragBegin.Raise(Vector3(e.pressPosition.x, e.pressPosition.y, 0));
        _lastBeginEvent = e;
    } else {
        // Input is off, so DragBegin is still owed: OnDrag raises it on the first drag after input
        // comes back on.
        _cachedEvent = e;
    }
}

Routine InputController::WaitForJoystickEnabled() {
    Ref<InputController> self(this); // the wait outlives nothing: a destroyed controller ends it
    while (self && !self->_joystickEnabled) co_yield nullptr;
}

void InputController::OnDrag(const PointerEventData& e) {
    // At 400 dpi the threshold is 2 pixels. Once passed, the flag stays set even if the finger
    // returns to the press point, until the drag ends or input is toggled.
    if (!_joystickEnabled && glm::distance(e.position, e.pressPosition) > Screen::dpi() * InitialInputTreshold())
        _joystickEnabled = true;

    if (inputType == InputType::ScaledScreenSpace) {
        // Raised inside the dead zone and while inactive too: steering must not wait for either.
        Vector2 d = CalculateInputDirection(e);
        Vector3 current(d.x, d.y, 0);
        // On a screen 1000 pixels wide, moving from x 500 to 550 gives a current x of 0.55 and a
        // delta of 0.05.
        Vector3 delta = current - _lastScaledDragPos;
        _lastScaledDragPos = current;
        ScaledDragging.Raise(current, delta);
        return;
    }
    if (inputType == InputType::LocalJoystick && !_joystickEnabled) return;

    Vector2 d = CalculateInputDirection(e);
    float yaw = 0;
    if (Camera* cam = MainCamera()) yaw = cam->transform()->eulerAngles().y;
    // Only the camera's yaw is applied, so the direction stays level however far the camera looks
    // down.
    Vector3 world = EulerToQuat(Vector3(0, yaw, 0)) * Vector3(d.x, 0, d.y);
    if (!_active) return;
    if (_cachedEvent) {
        Vector2 p = e.pressPosition;
        // Emptied before the event goes out, so the owed DragBegin is raised once.
        _cachedEvent.reset();
        DragBegin.Raise(Vector3(p.x, p.y, 0));
    }
    Dragging.Raise(e.position, e.delta);
    DragInProgress.Raise(world, Vector3(d.x, d.y, 0));
}

void InputController::OnEndDrag(const PointerEventData& e) {
    _joystickEnabled = false;
    _idle = true;
    if (_active) DragEnd.Raise(e);
    else _cachedEvent.reset();
}

Vector2 InputController::CalculateInputDirection(const PointerEventData& e) const {
    switch (inputType) {
    case InputType::LocalJoystick: return e.position - e.pressPosition;
    case InputType::ScreenSpace: return e.position - _halfScreen;
    case InputType::ScaledScreenSpace:
        return Vector2(e.position.x / static_cast<float>(Screen::width()), e.position.y / static_cast<float>(Screen::height()));
    }
    // Reached only by a value outside the enum, which gets the raw pixel position.
    return e.position;
}

void InputController::Toggle(bool on) {
    _joystickEnabled = false;
    _active = on;
    if (auto* img = _raycastCatcher.Get()) img->gameObject()->SetActive(on);
    // Input enabled under a held finger picks the drag up again. _active is already true, so the
    // replayed event gets through. The cached event is set after the replay because OnDrag may
    // clear it; only its presence matters, marking that a DragBegin is owed.
    if (on && Pressing()) {
        if (_lastBeginEvent) OnDrag(*_lastBeginEvent);
        _cachedEvent = PointerEventData(EventSystem::current());
    }
    // Ends a wait begun before the toggle, so its DragBegin doesn't arrive under the new state.
    StopJoystickWait();
}

void InputController::Reset() {
    // Listeners get Pressed(false) even when nothing was held, and already see IsPressed() as
    // false.
    Pressing() = false;
    Pressed.Raise(false);
    Toggle(false);
}

void InputController::StopJoystickWait() {
    if (CoroutineController::IsCoroutineRunning(WaitJoystickCoroutineKey))
        CoroutineController::StopCoroutine(WaitJoystickCoroutineKey);
}

} // namespace Game::Scripts::Controllers
