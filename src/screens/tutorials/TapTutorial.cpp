/*
 * Pulses the hand's scale until the first pointer press. Animate lets the base show the hint and
 * start its wait, then subscribes to the press event and starts an endless tween. PointerDown only
 * sets the done flag through OnFinish; the base's wait sees it and kills the tween.
 */
#include "screens/tutorials/TapTutorial.h"

#include "game/input/InputController.h"
#include "platform/tween/Tweens.h"

namespace Game::Scripts::Views {

using namespace Engine;
using Game::Scripts::Controllers::InputController;

const FieldTable<TapTutorial>& TapTutorial::Fields() {
    static const auto table = FieldTable<TapTutorial>()
                                  .Inherit(TutorialBase::Fields())
                                  .Value("_initialScale", &TapTutorial::_initialScale);
    return table;
}

TapTutorial::~TapTutorial() { InputController::PointerDown.UnsubscribeAll(this); }

void TapTutorial::Animate(std::function<void()> onComplete, const std::string& text, float speedMultiplier) {
    TutorialBase::Animate(std::move(onComplete), text, 1.f);
    Transform* hand = HandTransform();
    // Must come before the tween, whose target is taken from the current scale: a size left by an
    // earlier run would shrink the pulse.
    if (hand) hand->SetLocalScale(_initialScale);
    if (InputController::Instance()) InputController::PointerDown.Subscribe(this, &TapTutorial::PointerDown);
    if (hand)
        Tweens::DOScale(hand, hand->localScale() * 0.8f, 0.6f / speedMultiplier)
            ->SetEase(Ease::Linear)
            ->SetLoops(-1, LoopType::Yoyo);
}

void TapTutorial::PointerDown(Vector2) {
    InputController::PointerDown.Unsubscribe(this, &TapTutorial::PointerDown);
    OnFinish();
    if (Transform* hand = HandTransform()) hand->SetLocalScale(_initialScale);
}

} // namespace Game::Scripts::Views
