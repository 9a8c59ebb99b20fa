#pragma once
// Pops a random word of praise onto the screen: it grows in 0.5 s (OutBack), holds 1 s and shrinks
// away in 0.5 s (InBack). A new word replaces a showing one at once; the replaced word's
// completion action is then never called.
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/tween/Tween.h"

namespace Engine { class Text; }

namespace Game::Scripts::Views {

class SuccessWordsElement : public Engine::Component {
public:
    using Action = std::function<void()>;

    void ShootRandomWord(Action onStartAction, Action onCompleteAction);

    Engine::Text* Word() const { return _successWord; }
    void SetWord(Engine::Text* word) { _successWord = word; }
    const std::vector<std::string>& Words() const { return _successWords; }
    void SetWords(std::vector<std::string> words) { _successWords = std::move(words); }

    void OnEnable() override;

    // Scene data: "SuccessWord" (a Text object), optional "SuccessWords" (list of strings).
    static const Engine::FieldTable<SuccessWordsElement>& Fields();

private:
    Engine::Text* _successWord = nullptr;
    std::vector<std::string> _successWords{"Great", "Excellent", "Perfect", "Amazing", "VeryGood"};
    Engine::TweenPtr _successWordTween;
    bool _wordHidden = false;
};

} // namespace Game::Scripts::Views
