#pragma once
// The --autoplay player's part on the end-of-level panel: once the panel's claim button can be
// pressed, it waits a moment, as a person would, and taps it through the scripted pointer (the same
// pointer path as the mouse). In the advertising layout it taps the claim as well (the rewarded
// video stand-in grants at once). The panel adds it when the run asks for autoplay
// (AutoplayBot::RequestForRun, which the app calls from --autoplay / --autoplay-skill).
#include "platform/core/Component.h"
#include "platform/input/Input.h"

namespace Game::Scripts::Views {

class GameOverPanel;

class GameOverAutoplay : public Engine::Component {
public:
    // Whether this run's bot plays (AutoplayBot::RequestedOnCommandLine).
    static bool RequestedOnCommandLine();

    void OnEnable() override;
    void Update() override;
    int Taps() const { return _taps; }

private:
    Engine::ScriptedPointer _pointer{0};
    float _wait = 0;
    bool _tappedThisOpening = false;
    bool _releasePending = false;
    int _taps = 0;
};

} // namespace Game::Scripts::Views
