#pragma once
// The tap hint: the hand pulses (down to 0.8 of its size and back, endlessly) until the player
// presses the screen.
//
// Scene fields: those of TutorialBase, and "_initialScale": [x, y, z], the hand's resting scale.
#include "platform/core/Math.h"
#include "screens/tutorials/TutorialBase.h"

namespace Game::Scripts::Views {

class TapTutorial : public TutorialBase {
public:
    // The hand's resting scale.
    Engine::Vector3 _initialScale{1, 1, 1};

    // Starts the hint; one pulse takes 0.6 / speedMultiplier seconds (the base is given speed 1).
    void Animate(std::function<void()> onComplete, const std::string& text, float speedMultiplier) override;
    // Input controller's press: the hint is done and the hand goes back to its resting scale.
    void PointerDown(Engine::Vector2 pos);

    static const Engine::FieldTable<TapTutorial>& Fields();
    ~TapTutorial() override;
};

} // namespace Game::Scripts::Views
