/*
 * Loops a press animation on a hand and a circle, and ends it on the first pointer press. Animate
 * hands the completion to the base, resets both scales, subscribes to the press event and builds
 * one sequence. PointerDown drops the subscription and marks the hint done; the base's waiting
 * action then hides the object and kills the hand's tweens. The destructor clears what is still
 * subscribed, since a hint can be freed without a press.
 */
#include "screens/tutorials/HoldTutorial.h"

#include "game/input/InputController.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/RectTransform.h"

namespace Game::Scripts::Views {

using namespace Engine;
using Game::Scripts::Controllers::InputController;

const FieldTable<HoldTutorial>& HoldTutorial::Fields() {
    static const auto table = FieldTable<HoldTutorial>()
                                  .Inherit(TutorialBase::Fields())
                                  .Ref("holdPoint", &HoldTutorial::holdPoint)
                                  .Value("_initialScale", &HoldTutorial::_initialScale);
    return table;
}

HoldTutorial::~HoldTutorial() { InputController::PointerDown.UnsubscribeAll(this); }

void HoldTutorial::Animate(std::function<void()> onComplete, const std::string& text, float speedMultiplier) {
    TutorialBase::Animate(std::move(onComplete), text, 1.f);
    Transform* hand = HandTransform();
    Transform* circle = holdPoint ? holdPoint->transform() : nullptr;
    if (hand) hand->SetLocalScale(_initialScale);
    // The circle also starts from rest: a hint stopped mid-swell would otherwise restart every
    // later run from that size.
    if (circle) circle->SetLocalScale(_initialScale);
    // Subscribed before the check for a hand, so a hint without one still ends on a press.
    if (InputController::Instance()) InputController::PointerDown.Subscribe(this, &HoldTutorial::PointerDown);
    if (!hand) return;

    const float s = speedMultiplier;
    auto seq = Tweens::NewSequence();
    seq->Append(Tweens::DOScale(hand, _initialScale * 0.9f, 0.9f / s)->SetEase(Ease::Linear));
    if (circle) seq->Append(Tweens::DOScale(circle, _initialScale * 1.5f, 0.9f / s)->SetEase(Ease::Linear));
    else seq->AppendInterval(0.9f / s);
    // The pause is not divided by s: a loop lasts 0.9 + 0.9 + 0.5 + 0.6 = 2.9 s at s = 1, and 0.45
    // + 0.45 + 0.5 + 0.3 = 1.7 s at s = 2.
    seq->AppendInterval(0.5f);
    seq->Append(Tweens::DOScale(hand, _initialScale, 0.6f / s)->SetEase(Ease::Linear));
    if (circle) seq->Join(Tweens::DOScale(circle, _initialScale, 0.6f / s)->SetEase(Ease::Linear));
    // Targeted at the hand, so hiding the hint (which kills the hand's tweens) stops the sequence.
    seq->SetLoops(-1, LoopType::Restart)->SetTarget(hand);
}

void HoldTutorial::PointerDown(Vector2) {
    InputController::PointerDown.Unsubscribe(this, &HoldTutorial::PointerDown);
    OnFinish();
    if (Transform* hand = HandTransform()) hand->SetLocalScale(_initialScale);
}

} // namespace Game::Scripts::Views
