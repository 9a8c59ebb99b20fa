#pragma once
// A level of six worlds built in code on the test clock, with the input surface, the main camera
// and the player's stats, as the game builds it from a level file.
#include <memory>
#include <string>

#include "game/LevelBehaviour.h"
#include "game/PlayerData.h"
#include "game/PlayerStats.h"
#include "game/input/InputController.h"
#include "game/track/LevelBuilder.h"
#include "game/vehicles/MultiPlayerController.h"
#include "game/worlds/DualPortalController.h"
#include "game/worlds/MultiWorldController.h"
#include "game/worlds/WorldController.h"
#include "platform/core/GameObject.h"
#include "platform/input/Input.h"
#include "platform/prefs/ProtectedPrefs.h"
#include "platform/render/Camera.h"
#include "platform/spline/SplineFollower.h"
#include "support/TestWorld.h"

namespace GameplayTest {

using namespace Engine;
using namespace CpiTemplate::Game::Scripts;

// Six worlds on a straight track of `length`, gates at the given distances.
inline LevelData StraightLevel(float length = 300, std::vector<float> gates = {60, 120, 180}) {
    LevelData d;
    d.track = {{0, 0, 0}, {0, 0, length * 0.5f}, {0, 0, length}};
    for (float g : gates) {
        d.gates.push_back(LevelItem{g, 0, 0});
        d.gateOverrideDistance.push_back(1.f);
    }
    d.finishDistance = length - 40;
    for (auto w : {Worlds::Cop, Worlds::F1, Worlds::Monster, Worlds::PickUp, Worlds::Plane, Worlds::Sport}) {
        LevelWorldStyle s;
        s.world = w;
        s.speed = 8;
        s.model = std::string("Models/") + std::string(ToString(w));
        d.worlds.push_back(s);
    }
    return d;
}

struct Rig {
    explicit Rig(const LevelData& data, double dt = 0.02) : world(dt) {
        ProtectedPrefs::Open(world.dataDir());
        Plugins::KelStats::PlayerStats::Initialize(::Game::Scripts::Models::PlayerData::Stats());
        auto* camGo = CreateGameObject("Main Camera");
        camGo->SetTag("MainCamera");
        camGo->AddComponent<Camera>();
        GameObject* levelGo = CreateGameObject("Level");
        level = levelGo->AddComponent<::Game::Scripts::Controllers::LevelBehaviour>();
        LevelBuilder::EnsureSceneRig();
        multi = LevelBuilder::Build(data, levelGo->transform())->GetComponent<MultiWorldController>();
        world.Step(); // Start: the start world, links, portals to the camera
    }
    WorldController* World(Worlds w) const {
        for (auto& r : multi->AllWorlds())
            if (r && r->Name == w) return r.Get();
        return nullptr;
    }
    WorldController* Active() const { return multi->CurrentActiveWorld(); }
    MultiPlayerController* Player(Worlds w) const { return World(w)->GetMultiPlayerController(); }
    // The tap that starts the cars, then the press that is held.
    void TapAndHold() {
        pointer.PressAt({270, 300});
        world.Step();
        pointer.Release();
        world.Step();
        pointer.PressAt({270, 300});
        world.Step();
    }
    // Puts every world's player at `distance` along the track (still driving from there).
    void PlaceAll(float distance) {
        for (auto& w : multi->AllWorlds()) w->_playerSplineController->distance = distance;
    }

    Testing::TestWorld world;
    ScriptedPointer pointer;
    ::Game::Scripts::Controllers::LevelBehaviour* level = nullptr;
    MultiWorldController* multi = nullptr;
};

} // namespace GameplayTest
