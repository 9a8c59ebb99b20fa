/*
 * Shows a word through two chained tweens: ShootRandomWord grows the text from zero, and the end
 * of that tween creates the delayed shrink, which reports completion and hides the word. Only the
 * shrink is stored in _successWordTween; the growing tween has to be found through its transform.
 * Both are stopped before a new word starts.
 */
#include "screens/rewards/SuccessWordsElement.h"

#include "platform/app/Random.h"
#include "platform/core/GameObject.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/Text.h"

namespace Game::Scripts::Views {

// Hides the word on the first enable only, so a later enable does not cut off a word that is
// showing.
void SuccessWordsElement::OnEnable() {
    if (_wordHidden) return;
    _wordHidden = true;
    if (_successWord) _successWord->gameObject()->SetActive(false);
}

void SuccessWordsElement::ShootRandomWord(Action onStartAction, Action onCompleteAction) {
    // With no text object or no words, neither action is called.
    if (!_successWord || _successWords.empty()) return;
    _successWord->SetText(_successWords[static_cast<size_t>(Engine::Random::Range(0, static_cast<int>(_successWords.size())))]);
    Engine::GameObject* wordObject = _successWord->gameObject();
    Engine::Transform* t = wordObject->transform();
    // Scaled to zero before activation, so the word is not visible at its old size before the
    // tween takes over.
    t->SetLocalScale({0, 0, 0});
    wordObject->SetActive(true);

    if (_successWordTween) {
        const void* previous = _successWordTween.get();
        _successWordTween->Kill();
        Engine::Tweens::Kill(previous);
    }
    _successWordTween.reset();
    // Stops a word that is still growing. Left alive, its completion would start a shrink on top
    // of the new word.
    Engine::Tweens::Kill(t);
    Engine::Tweens::Kill(static_cast<const Engine::Object*>(wordObject));

    Engine::Ref<SuccessWordsElement> self(this);
    Engine::Tweens::DOScale(t, 1.f, 0.5f)
        ->SetEase(Engine::Ease::OutBack)
        ->OnStart([onStartAction] {
            if (onStartAction) onStartAction();
        })
        ->OnComplete([self, t, onCompleteAction] {
            if (!self) return;
            self->_successWordTween = Engine::Tweens::DOScale(t, 0.f, 0.5f)
                                          ->SetEase(Engine::Ease::InBack)
                                          ->SetDelay(1.f)
                                          ->OnComplete([self, onCompleteAction] {
                                              // The action does not depend on the component still
                                              // existing; only hiding the word does.
                                              if (onCompleteAction) onCompleteAction();
                                              if (self && self->_successWord)
                                                  self->_successWord->gameObject()->SetActive(false);
                                          });
        });
}

const Engine::FieldTable<SuccessWordsElement>& SuccessWordsElement::Fields() {
    static const auto table = Engine::FieldTable<SuccessWordsElement>()
                                  .Ref("SuccessWord", &SuccessWordsElement::_successWord)
                                  .Value("SuccessWords", &SuccessWordsElement::_successWords);
    return table;
}

} // namespace Game::Scripts::Views
