/*
 * Shows a hint, then waits on the scheduler for a flag before hiding it and reporting completion.
 * Animate queues a condition and an action; OnFinish only sets the flag, so the cleanup happens
 * later, in that action. Derived classes start their tweens on the hand's transform after this
 * Animate returns, which is how the kill by target reaches them.
 */
#include "screens/tutorials/TutorialBase.h"

#include "platform/core/GameObject.h"
#include "platform/tween/Tween.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "scheduling/CoroutineController.h"

namespace Game::Scripts::Views {

using namespace Engine;
using ZaltroCoroutine::CoroutineController;

const FieldTable<TutorialBase>& TutorialBase::Fields() {
    static const auto table = FieldTable<TutorialBase>()
                                  .Ref("HandImage", &TutorialBase::HandImage)
                                  .Ref("Text", &TutorialBase::Text);
    return table;
}

Transform* TutorialBase::HandTransform() const {
    RectTransform* hand = HandImage.Get();
    return hand ? hand->transform() : nullptr;
}

void TutorialBase::Animate(std::function<void()> onComplete, const std::string& text, float speedMultiplier) {
    // Cleared before the wait is queued, or a second run would end at the first check.
    IsClicked = false;
    gameObject()->SetActive(true);
    SpeedMultiplier = speedMultiplier;
    if (!text.empty())
        if (Engine::Text* caption = Text.Get()) caption->SetText(text);

    // A hint destroyed while it waits (its scene went away) ends the wait without running anything.
    Ref<TutorialBase> self(this);
    CoroutineController::DoAfterCondition([self] { return !self || self->IsClicked; },
                                          [self, onComplete = std::move(onComplete)] {
                                              TutorialBase* me = self.Get();
                                              if (!me) return;
                                              me->gameObject()->SetActive(false);
                                              if (Transform* hand = me->HandTransform()) Tween::Kill(hand, true);
                                              // Runs last, so a completion that starts another
                                              // hint finds this one already hidden and its tweens
                                              // killed.
                                              if (onComplete) onComplete();
                                          });
}

void TutorialBase::OnFinish() { IsClicked = true; }

} // namespace Game::Scripts::Views
