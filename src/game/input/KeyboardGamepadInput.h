#pragma once
// Keyboard and game controller as a finger on the input surface: hold Space or Up (or a
// controller's A button or right trigger) to accelerate, Left/Right or A/D (or the left stick or
// the d-pad) to steer. It drives a scripted pointer through the same queue and UI event system as
// the mouse, so the input controller, the vehicles, the tutorials and the tests see one kind of
// input: the finger goes down while anything is held, and steering moves it sideways as a drag
// would (a drag holds, so steering also accelerates, as it does with a finger).
//
// Steering moves the finger a fixed part of the screen width per frame: the vehicles scale each
// drag step by the frame time, so a fixed step per frame steers at the same lateral speed at any
// frame rate. The stick has a dead zone and is linear beyond it.
//
// The input controller adds it to its object when it starts (not with --autoplay, whose bot holds
// the same pointer).
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/input/Input.h"

namespace Game::Scripts::Controllers {

class KeyboardGamepadInput : public Engine::Component {
public:
    // Screen widths the finger moves per frame at full steering.
    static constexpr float SteerPerFrame = 0.025f;
    // Stick deflection ignored around the centre, and the trigger travel that counts as held.
    static constexpr float StickDeadZone = 0.2f;
    static constexpr float TriggerThreshold = 0.3f;

    // Where the finger goes down: the middle of the screen's width, low on the road.
    static Engine::Vector2 PressPoint();
    // Whether an accelerate key or button is held now.
    static bool Throttle();
    // Steering wanted now, -1 (left) .. 1 (right); keys and d-pad count fully.
    static float Steering();

    bool Holding() const { return _pointer.pressed(); }
    Engine::Vector2 FingerPosition() const { return _pointer.position(); }

    void OnDisable() override;
    void Update() override;

private:
    Engine::ScriptedPointer _pointer{0};
};

} // namespace Game::Scripts::Controllers
