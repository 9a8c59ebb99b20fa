#pragma once
// Test harness only (the game never ships it). A stand-in level body for the loop: a straight strip of road and a block that drives along it on
// its own. At the end of the road the level completes, won with probability WinChance (drawn from
// the game's random source, so --seed repeats a run). Sits next to the level's LevelBehaviour.
//
// Template fields: "Length" (m), "Speed" (m/s), "WinChance" (0..1), "CompleteDelay" (s),
// "RoadColor", "VehicleColor" ([r, g, b]).
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/resources/ComponentRegistry.h"

namespace Game::Scripts::Controllers {

class StraightTrackLevel : public Engine::Component {
public:
    float Length = 60;
    float Speed = 15;
    float WinChance = 0.75f;
    float CompleteDelay = 1;
    Engine::Color RoadColor{0.3f, 0.3f, 0.35f, 1};
    Engine::Color VehicleColor{0.9f, 0.25f, 0.2f, 1};

    float Distance() const { return _distance; }
    bool Finished() const { return _finished; }

    void Start() override;
    void Update() override;
    void LateUpdate() override;
    static const Engine::FieldTable<StraightTrackLevel>& Fields();

private:
    Engine::Ref<Engine::GameObject> _vehicle;
    float _distance = 0;
    bool _finished = false;
};

} // namespace Game::Scripts::Controllers
