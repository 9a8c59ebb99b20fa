#pragma once
// The built-in player of --autoplay. It plays through the same pointer path a person uses (the
// scripted pointer feeds the UI event system like the mouse): it taps to start a level, holds to
// drive, drags towards coins and speed-up pads and away from obstacles and slow-down pads, and
// picks a portal side at each gate, preferring a world it has not driven through yet. Its only
// random draws come from the engine's seeded source, so a run with --seed repeats exactly.
//
// Its skill (--autoplay-skill S, 0..1, default 1) makes it a more careless driver: 1 reacts at
// once to everything it sees; below 1 it looks again only every (1 - S) x 0.6 s, overlooks what
// is ahead at a look with probability (1 - S) x 0.6, and steers up to (1 - S) x 0.9 units off its
// mark; 0 never steers at all (it still taps and holds). Skill 1 draws nothing extra, so its runs
// are those of the bot without a skill.
#include <optional>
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
    // Adds the bot to the scene once (on an object that survives scene changes), with the skill
    // the run asked for.
    static AutoplayBot* Install();
    // What the app hands down from its options for this run (--autoplay, --autoplay-skill): whether
    // the bot plays (the level builds it, the end-of-level panel taps for it) and its skill. Kept in
    // the run's state: a run that sets nothing has no bot.
    static void RequestForRun(bool autoplay, std::optional<double> skill = std::nullopt);
    static bool RequestedOnCommandLine();
    // The skill asked for, clamped to 0..1; 1 when none (or not a number) was given.
    static float SkillFromCommandLine();

    float Skill() const { return _skill; }
    void SetSkill(float skill);

    // Lateral position the bot steers for now (for tests and the log).
    float WantedX() const { return _wantedX; }
    int Taps() const { return _taps; }

    void Update() override;

private:
    float ChooseX(WorldController* world, float playerDistance, float currentX);
    // ChooseX as a driver of the bot's skill sees it.
    float CarelessX(WorldController* world, float playerDistance, float currentX);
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
    float _skill = 1;
    float _lookWait = 0;   // until the next look (skill below 1)
    float _plannedX = 0;   // the mark of the last look
    int _taps = 0;
    bool _tapPending = false;
};

} // namespace CpiTemplate::Game::Scripts
