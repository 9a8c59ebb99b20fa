#pragma once
// Keys, the multi-touch switch and raw pointer actions.
//
// Pointer actions (press, move, release of one pointer, in screen pixels with the origin at the
// bottom-left) are queued by their source — the window for mouse and touch, ScriptedPointer for
// tests and the autoplay bot — and consumed once per frame by the UI event system, so every source
// goes through the same path.
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Math.h"

namespace Engine {

enum class KeyCode {
    None,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    Space, Return, Escape, Backspace, Tab,
    LeftArrow, RightArrow, UpArrow, DownArrow,
    LeftShift, RightShift, LeftControl, RightControl,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};

struct PointerAction {
    enum class Kind { Down, Move, Up };
    Kind kind = Kind::Move;
    int pointerId = 0; // -1 mouse, 0.. touches
    Vector2 position{0, 0};
};

// What the game reads of a game controller: the left stick (-1..1, +x right, +y up), the right
// trigger (0..1) and the buttons it maps.
enum class GamepadButton { A, B, X, Y, DpadLeft, DpadRight, DpadUp, DpadDown, Start, Back };
enum class GamepadAxis { LeftX, LeftY, RightTrigger };

struct GamepadState {
    float leftX = 0, leftY = 0, rightTrigger = 0;
    bool a = false, b = false, x = false, y = false;
    bool dpadLeft = false, dpadRight = false, dpadUp = false, dpadDown = false;
    bool start = false, back = false;
};

// Sets a controller's motors to the given strengths (0..1 each, 0 and 0 stop them). Returns false
// when the controller cannot rumble.
using GamepadRumbleFn = std::function<bool(float lowFrequency, float highFrequency)>;

class Input {
public:
    // True in the frame in which the key went down / up; GetKey while it is held.
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    static bool GetKey(KeyCode key);

    // When off (the default is on), only the first touch is seen; others are ignored.
    static bool multiTouchEnabled();
    static void SetMultiTouchEnabled(bool on);

    // Last known position of the mouse / first pointer, in screen pixels.
    static Vector2 mousePosition();
    // Pointers currently pressed.
    static int touchCount();

    // Joins the current run (key changes promoted at each frame start); done on first use anyway.
    static void Ensure();

    // --- sources ---
    // A key change; it is seen from the next frame's start.
    static void FeedKey(KeyCode key, bool down);
    // Queues a pointer action for the next dispatch.
    static void FeedPointer(const PointerAction& action);
    // Takes every queued action (the event system calls this once per frame).
    static std::vector<PointerAction> TakePointerActions();
    static bool HasPendingPointerActions();

    // --- game controllers ---
    // Controllers connected now (the window's device layer connects and removes them as they are
    // plugged in and out).
    static int gamepadCount();
    // Every connected controller's state folded into one: the stick and trigger of largest
    // magnitude, a button held on any. All zero with none connected.
    static GamepadState gamepad();
    // Rumbles every connected controller that can, at the given strengths (0..1), for `seconds` of
    // the engine's unscaled clock, after which the motors are stopped (a new call replaces a running
    // one). Returns how many controllers took it.
    static int RumbleGamepads(float lowFrequency, float highFrequency, float seconds);

    // --- controller sources (the window's device layer, tests) ---
    // A controller appeared (`id` unique while it is connected). `rumble` may be empty.
    static void ConnectGamepad(int id, std::string name, GamepadRumbleFn rumble = {});
    // A controller went away; its motors are not touched any more.
    static void DisconnectGamepad(int id);
    static bool HasGamepad(int id);
    static void FeedGamepadButton(int id, GamepadButton button, bool down);
    // Axis values: sticks -1..1, the trigger 0..1 (clamped).
    static void FeedGamepadAxis(int id, GamepadAxis axis, float value);
};

// Drives the pointer from code, through the same queue as the mouse: press at a point, drag to
// points, release. Each call queues one action, dispatched at the start of the next frame.
class ScriptedPointer {
public:
    explicit ScriptedPointer(int pointerId = 0) : _id(pointerId) {}
    void PressAt(Vector2 position);
    void DragTo(Vector2 position);
    // Releases where the pointer last was.
    void Release();
    void ReleaseAt(Vector2 position);
    bool pressed() const { return _pressed; }
    Vector2 position() const { return _position; }

private:
    int _id;
    bool _pressed = false;
    Vector2 _position{0, 0};
};

} // namespace Engine
