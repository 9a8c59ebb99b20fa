#pragma once
// A button that shrinks while pressed and fires its click on release: the click runs only when
// the pointer goes up over the button after a press on it. Leaving the button while pressed ends
// the interaction (the scale returns, no click). The engine's own click notification is ignored.
#include "platform/tween/Tween.h"
#include "platform/ui/Button.h"

namespace Game::ZaltroTemplates::UI::Common {

class ZalButton : public Engine::Button {
public:
    static constexpr float PressedScale = 0.9f;
    static constexpr float ScaleDuration = 0.2f;

    void OnPointerDown(const Engine::PointerEventData& e) override;
    void OnPointerUp(const Engine::PointerEventData& e) override;
    void OnPointerClick(const Engine::PointerEventData& e) override;
    void OnPointerEnter(const Engine::PointerEventData& e) override;
    void OnPointerExit(const Engine::PointerEventData& e) override;
    // Clears the press and tweens the scale back to 1.
    void ExitButtonInteraction();

    bool isTargeted = false; // the pointer is over the button
    bool isPressed = false;  // a press started on the button

private:
    void TweenScale(float to);
    bool IsOver(const Engine::PointerEventData& e) const;
    Engine::TweenPtr _scaleTween;
};

} // namespace Game::ZaltroTemplates::UI::Common
