#pragma once
// The hold hint: the hand presses down, a circle swells under it, and after a short pause both go
// back to rest; the sequence starts over endlessly until the player presses the screen.
//
// Scene fields: those of TutorialBase, "holdPoint": path to the circle's RectTransform, and
// "_initialScale": [x, y, z], the resting scale of both the hand and the circle.
#include "platform/core/Math.h"
#include "screens/tutorials/TutorialBase.h"

namespace Game::Scripts::Views {

class HoldTutorial : public TutorialBase {
public:
    // Rectangle of the circle that swells under the hand.
    Engine::Ref<Engine::RectTransform> holdPoint;
    // Resting scale of the hand and of the circle.
    Engine::Vector3 _initialScale{1, 1, 1};

    // Starts the hint. With s = speedMultiplier: hand to 0.9 x rest in 0.9 / s s, then the circle
    // to 1.5 x rest in 0.9 / s s, a 0.5 s pause, then both back to rest in 0.6 / s s.
    void Animate(std::function<void()> onComplete, const std::string& text, float speedMultiplier) override;
    // Input controller's press: the hint is done and the hand goes back to its resting scale.
    void PointerDown(Engine::Vector2 pos);

    static const Engine::FieldTable<HoldTutorial>& Fields();
    ~HoldTutorial() override;
};

} // namespace Game::Scripts::Views
