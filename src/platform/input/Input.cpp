/*
 * Collects key, pointer and controller input fed by its sources and serves it to the game from one
 * state per run. Key changes wait in a queue until a Phase::Input hook turns them into held, down
 * and up sets, so those answers stay the same for the whole frame. Pointer actions are queued
 * until a consumer takes them, while the mouse position, pressed pointers and controller values
 * change as soon as they are fed. The same hook stops rumbles whose time has run out, so both keys
 * and rumbles depend on it being registered.
 */
#include "platform/input/Input.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "platform/core/Runtime.h"
#include "platform/time/Time.h"

namespace Engine {

namespace {
struct Gamepad {
    std::string name;
    GamepadState state;
    GamepadRumbleFn rumble;
    bool rumbling = false;
    // Only meaningful while rumbling is true.
    double rumbleUntil = 0; // engine unscaled time
};

struct InputState {
    // held lasts from press to release; down and up are rebuilt by each promotion and describe
    // that frame alone.
    std::set<KeyCode> held, down, up;
    std::vector<std::pair<KeyCode, bool>> pendingKeys;
    std::vector<PointerAction> pointer;
    // A set, so a repeated Down for one pointer still counts as one touch.
    std::set<int> pressedPointers;
    Vector2 mouse{0, 0};
    bool multiTouch = true;
    std::map<int, Gamepad> pads; // by id, in the order of their ids
    Runtime* hooked = nullptr;
    int hookId = 0;
};
// The run's input (Engine::RunState).
InputState& S() { return RunState<InputState>(); }

// Key changes become visible at the start of a frame, before anything reads them.
void PromoteKeys() {
    auto& s = S();
    s.down.clear();
    s.up.clear();
    // Replayed in feed order. A press and release of a free key within one batch puts it in both
    // down and up and leaves it not held, so a quick tap is not lost.
    for (auto& [k, isDown] : s.pendingKeys) {
        if (isDown) {
            // A repeated press of a held key is no new down.
            if (!s.held.count(k)) s.down.insert(k);
            s.held.insert(k);
        } else {
            if (s.held.count(k)) s.up.insert(k);
            s.held.erase(k);
        }
    }
    s.pendingKeys.clear();
    // Rumbles end on the engine's clock, so a manual clock decides their length as it decides
    // every other duration.
    double now = Time::unscaledTimeAsDouble();
    for (auto& [id, pad] : s.pads) {
        if (!pad.rumbling || now < pad.rumbleUntil) continue;
        // Cleared first, so the stop is sent once and not every later frame. A 0.5 s rumble begun
        // at 10.0 runs through a frame at 10.4 and stops in the first at 10.5 or later.
        pad.rumbling = false;
        if (pad.rumble) pad.rumble(0, 0);
    }
}

void Hook() {
    auto& s = S();
    Runtime* rt = Runtime::Current();
    // A second registration in one run would promote twice a frame, and the second pass, finding
    // the queue empty, would wipe down and up.
    if (!rt || s.hooked == rt) return;
    s.hooked = rt;
    s.hookId = rt->AddHook(Phase::Input, PromoteKeys, -1000);
}
} // namespace

void Input::Ensure() { Hook(); }

bool Input::GetKeyDown(KeyCode key) { Hook(); return S().down.count(key) > 0; }
bool Input::GetKeyUp(KeyCode key) { Hook(); return S().up.count(key) > 0; }
bool Input::GetKey(KeyCode key) { Hook(); return S().held.count(key) > 0; }
bool Input::multiTouchEnabled() { return S().multiTouch; }
void Input::SetMultiTouchEnabled(bool on) { Hook(); S().multiTouch = on; }
Vector2 Input::mousePosition() { return S().mouse; }
int Input::touchCount() { return static_cast<int>(S().pressedPointers.size()); }

void Input::FeedKey(KeyCode key, bool down) {
    Hook();
    S().pendingKeys.emplace_back(key, down);
}

void Input::FeedPointer(const PointerAction& a) {
    Hook();
    auto& s = S();
    // With multi-touch off only the first touch counts (the mouse always does).
    if (!s.multiTouch && a.pointerId > 0) return;
    // Nobody may be consuming (no UI yet): keep the queue bounded, newest actions win.
    if (s.pointer.size() >= 4096) s.pointer.erase(s.pointer.begin(), s.pointer.begin() + 1024);
    // After a trim at 4096 the queue holds 3073 with this action. Position and pressed pointers
    // are tracked here, not on consumption, so trimming does not disturb them.
    s.pointer.push_back(a);
    s.mouse = a.position;
    if (a.kind == PointerAction::Kind::Down) s.pressedPointers.insert(a.pointerId);
    if (a.kind == PointerAction::Kind::Up) s.pressedPointers.erase(a.pointerId);
}

std::vector<PointerAction> Input::TakePointerActions() {
    auto out = std::move(S().pointer);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly.
    S().pointer.clear();
    return out;
}

bool Input::HasPendingPointerActions() { return !S().pointer.empty(); }

int Input::gamepadCount() { return static_cast<int>(S().pads.size()); }

GamepadState Input::gamepad() {
    GamepadState out;
    // Compares magnitude but keeps the sign: 0.5 and -0.8 give -0.8. On a tie the lower id wins,
    // and each axis is chosen separately, so X and Y may come from different controllers.
    auto larger = [](float& into, float v) { if (std::abs(v) > std::abs(into)) into = v; };
    for (auto& [id, pad] : S().pads) {
        const GamepadState& p = pad.state;
        larger(out.leftX, p.leftX);
        larger(out.leftY, p.leftY);
        larger(out.rightTrigger, p.rightTrigger);
        out.a |= p.a; out.b |= p.b; out.x |= p.x; out.y |= p.y;
        out.dpadLeft |= p.dpadLeft; out.dpadRight |= p.dpadRight;
        out.dpadUp |= p.dpadUp; out.dpadDown |= p.dpadDown;
        out.start |= p.start; out.back |= p.back;
    }
    return out;
}

int Input::RumbleGamepads(float low, float high, float seconds) {
    Hook();
    low = std::clamp(low, 0.f, 1.f);
    high = std::clamp(high, 0.f, 1.f);
    // Written as a negated test so that a NaN duration is refused too.
    if (!(seconds > 0) || (low == 0 && high == 0)) return 0;
    int took = 0;
    double until = Time::unscaledTimeAsDouble() + seconds;
    for (auto& [id, pad] : S().pads) {
        // An empty callback is skipped because calling it would throw; a controller that declines
        // gets no new end time and is not counted.
        if (!pad.rumble || !pad.rumble(low, high)) continue;
        pad.rumbling = true;
        pad.rumbleUntil = until;
        ++took;
    }
    return took;
}

void Input::ConnectGamepad(int id, std::string name, GamepadRumbleFn rumble) {
    Hook();
    Gamepad& pad = S().pads[id];
    // Reusing an id starts from a neutral state, so no button stays held from before.
    pad = Gamepad{};
    pad.name = std::move(name);
    pad.rumble = std::move(rumble);
}

void Input::DisconnectGamepad(int id) { S().pads.erase(id); }

bool Input::HasGamepad(int id) { return S().pads.count(id) > 0; }

void Input::FeedGamepadButton(int id, GamepadButton button, bool down) {
    auto it = S().pads.find(id);
    // Looked up with find, since indexing would create a controller for an unknown id.
    if (it == S().pads.end()) return;
    GamepadState& p = it->second.state;
    switch (button) {
    case GamepadButton::A: p.a = down; break;
    case GamepadButton::B: p.b = down; break;
    case GamepadButton::X: p.x = down; break;
    case GamepadButton::Y: p.y = down; break;
    case GamepadButton::DpadLeft: p.dpadLeft = down; break;
    case GamepadButton::DpadRight: p.dpadRight = down; break;
    case GamepadButton::DpadUp: p.dpadUp = down; break;
    case GamepadButton::DpadDown: p.dpadDown = down; break;
    case GamepadButton::Start: p.start = down; break;
    case GamepadButton::Back: p.back = down; break;
    }
}

void Input::FeedGamepadAxis(int id, GamepadAxis axis, float value) {
    auto it = S().pads.find(id);
    // A NaN or infinite value is dropped and the axis keeps its last one.
    if (it == S().pads.end() || !std::isfinite(value)) return;
    GamepadState& p = it->second.state;
    switch (axis) {
    case GamepadAxis::LeftX: p.leftX = std::clamp(value, -1.f, 1.f); break;
    case GamepadAxis::LeftY: p.leftY = std::clamp(value, -1.f, 1.f); break;
    case GamepadAxis::RightTrigger: p.rightTrigger = std::clamp(value, 0.f, 1.f); break;
    }
}

void ScriptedPointer::PressAt(Vector2 p) {
    _pressed = true;
    _position = p;
    Input::FeedPointer({PointerAction::Kind::Down, _id, p});
}

void ScriptedPointer::DragTo(Vector2 p) {
    _position = p;
    Input::FeedPointer({PointerAction::Kind::Move, _id, p});
}

// Before any press or drag this is (0, 0).
void ScriptedPointer::Release() { ReleaseAt(_position); }

void ScriptedPointer::ReleaseAt(Vector2 p) {
    _pressed = false;
    _position = p;
    Input::FeedPointer({PointerAction::Kind::Up, _id, p});
}

} // namespace Engine
