/*
 * Turns a key or pad press into a click spread over two frames: one Update presses the scripted
 * pointer on the target button, the next releases it and starts no new tap.
 */
#include "screens/gameover/GameOverKeys.h"

#include "platform/core/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "screens/gameover/GameOverPanel.h"

namespace Game::Scripts::Views {

using namespace Engine;

Button* GameOverKeys::Target() const {
    auto* panel = GetComponent<GameOverPanel>();
    if (!panel) return nullptr;
    for (Button* b : {panel->ClaimButton(), panel->RejectButton()})
        if (b && b->gameObject()->activeInHierarchy() && b->IsInteractable()) return b;
    return nullptr;
}

void GameOverKeys::OnDisable() {
    // A panel disabled between press and release gets no Update to finish the click, so the
    // pointer is let go here.
    if (_pointer.pressed()) _pointer.Release();
    _releasePending = false;
}

void GameOverKeys::Update() {
    GamepadState pad = Input::gamepad();
    bool padDown = pad.a || pad.start;
    bool padPressed = padDown && !_padHeld;
    // Stored before the early return below, so a pad press that begins on the release frame is
    // used up, not tapped later.
    _padHeld = padDown;
    if (_releasePending) {
        _pointer.Release();
        _releasePending = false;
        return;
    }
    if (!Input::GetKeyDown(KeyCode::Return) && !padPressed) return;
    Button* target = Target();
    auto* rt = target ? target->GetComponent<RectTransform>() : nullptr;
    if (!rt) return;
    _pointer.PressAt(rt->screenRect().center());
    _releasePending = true;
    ++_taps;
}

} // namespace Game::Scripts::Views
