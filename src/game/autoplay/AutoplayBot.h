#pragma once
// The built-in player of --autoplay. It plays through the same pointer path a person uses (the
// scripted pointer feeds the UI event system like the mouse): it taps to start a level, holds to
// drive, drags towards coins and speed-up pads and away from obstacles and slow-down pads, and
// picks a portal side at each gate, preferring a world it has not driven through yet. Its only
// random draws come from the engine's seeded source, so a run with --seed repeats exactly.
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/input/Input.h"

namespace CpiTemplate::Game::Scripts {

class MultiWorldController;
class WorldController;
class DualPortalController;
class TrackObject;

class AutoplayBot : public Engine::Component {
public:
    // Adds the bot to the scene once (on an object that survives scene changes).
    static AutoplayBot* Install();
    static bool RequestedOnCommandLine();

    // Lateral position the bot steers for now (for tests and the log).
    float WantedX() const { return _wantedX; }
    int Taps() const { return _taps; }

    void Update() override;

private:
    float ChooseX(WorldController* world, float playerDistance, float currentX);
    void SteerTowards(float wantedX, float currentTarget, float speedRatio);
    void Press(Engine::Vector2 at);
    void Release();

    // What stands on the active world's track, gathered again on a world change and twice a second.
    struct Item { Engine::Ref<TrackObject> object; float reach, value; };
    void Gather(WorldController* world);
    std::vector<Item> _items;
    Engine::Ref<WorldController> _itemsWorld;
    float _itemsAge = 0;

    Engine::ScriptedPointer _pointer{0};
    Engine::Ref<MultiWorldController> _level;
    Engine::Ref<DualPortalController> _decidedGate;
    float _gateSide = 1;
    float _waitBeforeTap = 0;
    float _searchWait = 0;
    float _wantedX = 0;
    int _taps = 0;
    bool _tapPending = false;
};

} // namespace CpiTemplate::Game::Scripts
