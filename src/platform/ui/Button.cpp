/*
 * Turns pointer callbacks into click events and a state tint. The handlers only set the pressed
 * and hovered flags that currentTint reads, while a click goes through Press, which checks that
 * the button is enabled and interactable at that moment.
 */
#include "platform/ui/Button.h"

#include "platform/core/Runtime.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"

namespace Engine {

bool Button::IsInteractable() const { return _interactable && CanvasGroup::InteractableFor(this); }

Graphic* Button::targetGraphic() const {
    if (_target && !_target->IsDestroyed()) return _target;
    return GetComponent<Graphic>();
}

Color Button::currentTint() const {
    // Order is priority: a button held down while hovered shows the pressed colour, and disabled
    // beats both.
    if (!IsInteractable()) return colors.disabled;
    if (_pressed) return colors.pressed;
    if (_hovered) return colors.highlighted;
    return colors.normal;
}

void Button::Press() {
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    onClick.Raise();
    if (AnyClick().HasSubscribers()) AnyClick().Raise(*this);
}

Event<Button&>& Button::AnyClick() { return RunState<Event<Button&>>(); }

void Button::OnPointerClick(const PointerEventData&) { Press(); }
void Button::OnPointerDown(const PointerEventData&) { _pressed = true; }
void Button::OnPointerUp(const PointerEventData&) { _pressed = false; }
void Button::OnPointerEnter(const PointerEventData&) { _hovered = true; }
void Button::OnPointerExit(const PointerEventData&) { _hovered = false; }
// A disabled component is skipped by event dispatch and would miss its up or exit, so both flags
// are reset here.
void Button::OnDisable() { _pressed = _hovered = false; }

} // namespace Engine
