#include "screens/template/ZalButton.h"

#include "platform/core/Transform.h"
#include "platform/tween/Tweens.h"

namespace Game::ZaltroTemplates::UI::Common {

void ZalButton::OnPointerDown(const Engine::PointerEventData& e) {
    Button::OnPointerDown(e); // pressed tint
    if (!IsInteractable()) return;
    isPressed = true;
    TweenScale(PressedScale);
}

void ZalButton::OnPointerUp(const Engine::PointerEventData& e) {
    Button::OnPointerUp(e);
    // A held touch hears no exit while it moves: where it is lifted decides as well.
    if (isTargeted && !IsOver(e)) {
        isTargeted = false;
        ExitButtonInteraction();
    }
    if (!isPressed || !isTargeted) return;
    onClick.Raise();
    ExitButtonInteraction();
}

bool ZalButton::IsOver(const Engine::PointerEventData& e) const {
    for (Engine::GameObject* go = e.pointerCurrentRaycast.gameObject.Get(); go;
         go = go->transform()->parent() ? go->transform()->parent()->gameObject() : nullptr)
        if (go == gameObject()) return true;
    return false;
}

// A click fires on release only (OnPointerUp).
void ZalButton::OnPointerClick(const Engine::PointerEventData&) {}

void ZalButton::OnPointerEnter(const Engine::PointerEventData& e) {
    Button::OnPointerEnter(e);
    isTargeted = true;
}

void ZalButton::OnPointerExit(const Engine::PointerEventData& e) {
    Button::OnPointerExit(e);
    isTargeted = false;
    ExitButtonInteraction();
}

void ZalButton::ExitButtonInteraction() {
    isPressed = false;
    TweenScale(1.0f);
}

// One scale tween at a time: the release must not fight a press tween still running.
void ZalButton::TweenScale(float to) {
    if (_scaleTween) _scaleTween->Kill();
    _scaleTween = Engine::Tweens::DOScale(transform(), to, ScaleDuration);
}

} // namespace Game::ZaltroTemplates::UI::Common
