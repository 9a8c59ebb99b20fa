#pragma once
// Enter (or a controller's A or Start button) taps the end-of-level panel's button: the claim
// while it can be pressed, else the way out without the video where the advertising layout shows
// one. The tap goes through the UI's own click path, a press and a release on the button's middle
// through the pointer queue, exactly as a click of the mouse would. The panel adds it to itself.
#include "platform/core/Component.h"
#include "platform/input/Input.h"

namespace Engine {
class Button;
}

namespace Game::Scripts::Views {

class GameOverKeys : public Engine::Component {
public:
    int Taps() const { return _taps; }
    void OnDisable() override;
    void Update() override;

private:
    Engine::Button* Target() const;
    Engine::ScriptedPointer _pointer{0};
    bool _releasePending = false;
    bool _padHeld = false; // a controller button held since the last frame (taps on the press only)
    int _taps = 0;
};

} // namespace Game::Scripts::Views
