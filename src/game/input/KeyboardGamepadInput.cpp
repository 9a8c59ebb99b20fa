#include "game/input/KeyboardGamepadInput.h"

#include <algorithm>
#include <cmath>

#include "game/input/InputController.h"
#include "platform/input/Screen.h"

namespace Game::Scripts::Controllers {

using namespace Engine;

Vector2 KeyboardGamepadInput::PressPoint() {
    return {static_cast<float>(Screen::width()) * 0.5f, static_cast<float>(Screen::height()) * 0.35f};
}

bool KeyboardGamepadInput::Throttle() {
    if (Input::GetKey(KeyCode::Space) || Input::GetKey(KeyCode::UpArrow)) return true;
    GamepadState pad = Input::gamepad();
    return pad.a || pad.rightTrigger >= TriggerThreshold;
}

float KeyboardGamepadInput::Steering() {
    float steer = 0;
    if (Input::GetKey(KeyCode::LeftArrow) || Input::GetKey(KeyCode::A)) steer -= 1;
    if (Input::GetKey(KeyCode::RightArrow) || Input::GetKey(KeyCode::D)) steer += 1;
    GamepadState pad = Input::gamepad();
    if (pad.dpadLeft) steer -= 1;
    if (pad.dpadRight) steer += 1;
    float stick = std::abs(pad.leftX);
    if (stick > StickDeadZone) steer += std::copysign((stick - StickDeadZone) / (1.f - StickDeadZone), pad.leftX);
    return std::clamp(steer, -1.f, 1.f);
}

void KeyboardGamepadInput::OnDisable() {
    if (_pointer.pressed()) _pointer.Release();
}

void KeyboardGamepadInput::Update() {
    bool throttle = Throttle();
    float steer = Steering();
    if (!throttle && steer == 0) {
        if (_pointer.pressed()) _pointer.Release();
        return;
    }
    if (!_pointer.pressed()) {
        // Only onto a surface that takes touches: while it is off (the end of a level, its panel)
        // the press would land on whatever is on screen there.
        auto* surface = GetComponent<InputController>();
        if (!surface || !surface->Active()) return;
        _pointer.PressAt(PressPoint());
        return; // the drag starts next frame, after the press is dispatched
    }
    if (steer != 0)
        _pointer.DragTo(_pointer.position() + Vector2(steer * SteerPerFrame * static_cast<float>(Screen::width()), 0));
}

} // namespace Game::Scripts::Controllers
