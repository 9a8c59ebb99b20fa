#pragma once
// Base of every on-screen hint: an animated hand and a caption that stay up until the player does
// what the hint asks (IsClicked).
//
// Animate() is the common start, which every kind calls first from its own Animate(): it shows the
// hint's object, sets the caption and waits, on the keyed scheduler, until IsClicked is set; then it
// hides the object, kills the hand's tweens and runs onComplete. OnFinish() sets IsClicked, so the
// hint ends at the scheduler's next check (the player's action, or the controller stopping it).
//
// Scene fields (template binding):
//   { "type": "TapTutorial", "HandImage": "Hand", "Text": "Caption", ...kind fields... }
// HandImage and Text are paths to a RectTransform and a Text, as in every template.
#include <functional>
#include <string>

#include "platform/core/Component.h"
#include "platform/resources/ComponentRegistry.h"

namespace Engine {
class RectTransform;
class Text;
} // namespace Engine

namespace Game::Scripts::Views {

class TutorialBase : public Engine::Component {
public:
    // Rectangle of the hand picture that is animated.
    Engine::Ref<Engine::RectTransform> HandImage;
    // The caption.
    Engine::Ref<Engine::Text> Text;
    // The speed the hint was started with (the kinds always pass 1; see their Animate).
    float SpeedMultiplier = 1.f;
    // Set once the player has done what the hint asks; the hint ends as soon as it is set.
    bool IsClicked = false;

    // Common start: an empty `text` keeps the caption set in the scene. `onComplete` may be empty.
    virtual void Animate(std::function<void()> onComplete, const std::string& text, float speedMultiplier);
    // Marks the hint as done.
    virtual void OnFinish();

    // The hand's transform (null without a hand).
    Engine::Transform* HandTransform() const;

    static const Engine::FieldTable<TutorialBase>& Fields();

protected:
    // Only the kinds are made; each one drops its input subscriptions when it is freed.
    TutorialBase() = default;
};

} // namespace Game::Scripts::Views
