#pragma once
// A clickable UI element. A click (press and release over the same button) raises onClick while
// the button is interactable (and every CanvasGroup above it is). The target graphic is tinted
// for the normal, highlighted, pressed and disabled states.
#include "platform/core/Event.h"
#include "platform/ui/EventSystem.h"

namespace Engine {

class Graphic;

class Button : public Component,
               public IPointerClickHandler,
               public IPointerDownHandler,
               public IPointerUpHandler,
               public IPointerEnterHandler,
               public IPointerExitHandler {
public:
    // Click listeners: onClick.Subscribe(fn) or Subscribe(obj, &T::Method); Unsubscribe alike.
    Event<> onClick;
    // Every button's click in the current run, after its own onClick (for sounds of any tap).
    static Event<Button&>& AnyClick();

    bool interactable() const { return _interactable; }
    void SetInteractable(bool on) { _interactable = on; }
    // Own switch and every CanvasGroup above.
    bool IsInteractable() const;

    Graphic* targetGraphic() const;
    void SetTargetGraphic(Graphic* g) { _target = g; }
    struct ColorBlock {
        Color normal{1, 1, 1, 1}, highlighted{0.96f, 0.96f, 0.96f, 1}, pressed{0.78f, 0.78f, 0.78f, 1},
            disabled{0.78f, 0.78f, 0.78f, 0.5f};
    };
    ColorBlock colors;
    // The tint the target graphic gets for the current state.
    Color currentTint() const;

    // Performs a click from code (as the pointer would).
    void Press();

    void OnPointerClick(const PointerEventData& e) override;
    void OnPointerDown(const PointerEventData& e) override;
    void OnPointerUp(const PointerEventData& e) override;
    void OnPointerEnter(const PointerEventData& e) override;
    void OnPointerExit(const PointerEventData& e) override;
    void OnDisable() override;

private:
    bool _interactable = true;
    bool _pressed = false, _hovered = false;
    Graphic* _target = nullptr;
};

} // namespace Engine
