#include "platform/input/Input.h"

#include <algorithm>
#include <set>

#include "platform/core/Runtime.h"

namespace Engine {

namespace {
struct InputState {
    std::set<KeyCode> held, down, up;
    std::vector<std::pair<KeyCode, bool>> pendingKeys;
    std::vector<PointerAction> pointer;
    std::set<int> pressedPointers;
    Vector2 mouse{0, 0};
    bool multiTouch = true;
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
    for (auto& [k, isDown] : s.pendingKeys) {
        if (isDown) {
            if (!s.held.count(k)) s.down.insert(k);
            s.held.insert(k);
        } else {
            if (s.held.count(k)) s.up.insert(k);
            s.held.erase(k);
        }
    }
    s.pendingKeys.clear();
}

void Hook() {
    auto& s = S();
    Runtime* rt = Runtime::Current();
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
    s.pointer.push_back(a);
    s.mouse = a.position;
    if (a.kind == PointerAction::Kind::Down) s.pressedPointers.insert(a.pointerId);
    if (a.kind == PointerAction::Kind::Up) s.pressedPointers.erase(a.pointerId);
}

std::vector<PointerAction> Input::TakePointerActions() {
    auto out = std::move(S().pointer);
    S().pointer.clear();
    return out;
}

bool Input::HasPendingPointerActions() { return !S().pointer.empty(); }

void ScriptedPointer::PressAt(Vector2 p) {
    _pressed = true;
    _position = p;
    Input::FeedPointer({PointerAction::Kind::Down, _id, p});
}

void ScriptedPointer::DragTo(Vector2 p) {
    _position = p;
    Input::FeedPointer({PointerAction::Kind::Move, _id, p});
}

void ScriptedPointer::Release() { ReleaseAt(_position); }

void ScriptedPointer::ReleaseAt(Vector2 p) {
    _pressed = false;
    _position = p;
    Input::FeedPointer({PointerAction::Kind::Up, _id, p});
}

} // namespace Engine
