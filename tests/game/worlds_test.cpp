/*
 * Checks how the worlds of a level are joined by gates and what changes when the player passes
 * from one to another. Building a Rig draws the links between portals, so a random seed has to be
 * set before it. The armed gate of the active world watches the vehicle; on a pass, the portal on
 * the vehicle's side leads through its link to the next world. Activating that world arms its
 * following gate, records it in the list of passed worlds, gives its speed to all vehicles and
 * cuts the camera over. Tests either place parked vehicles just before a gate or call
 * ActivateWorld directly to skip the drive.
 */
#include <gtest/gtest.h>

#include <set>

#include "GameplayRig.h"
#include "platform/app/Random.h"
#include "portals/MainCamera.h"
#include "portals/Portal.h"
#include "platform/vcam/VirtualCamera.h"

using namespace GameplayTest;

namespace {
// Gives null when the portal's world is not a WorldController. The tests use the result without a
// check, so each portal they look at must belong to one.
WorldController* WorldOf(Core::Portal* p) { return dynamic_cast<WorldController*>(p->PortalWorld.Get()); }
} // namespace

TEST(Worlds, LevelStartArmsGateZeroOfTheStartWorldOnly) {
    LevelData d = StraightLevel();
    d.startWorld = Worlds::Monster;
    Rig rig(d);
    EXPECT_EQ(rig.multi->PassedWorlds(), std::vector<Worlds>{Worlds::Monster});
    ASSERT_EQ(rig.Active(), rig.World(Worlds::Monster));
    for (auto& w : rig.multi->AllWorlds())
        for (size_t g = 0; g < w->PortalsOnWorld.size(); ++g) {
            // Both conditions matter: gate 0 of the other worlds and the later gates of the start
            // world must stay off, or a vehicle could trigger a gate the player is not at.
            bool armed = w->Name == Worlds::Monster && g == 0;
            EXPECT_EQ(w->PortalsOnWorld[g]->IsScanning(), armed) << ToString(w->Name) << " gate " << g;
            EXPECT_EQ(w->PortalsOnWorld[g]->LeftPortal()->IsMeshActive, armed);
        }
    auto* cam = FindObjectOfType<Core::MainCamera>();
    ASSERT_NE(cam, nullptr);
    // 6 worlds x 3 gates x 2 portals = 36, so the camera also knows the portals of gates that are
    // not armed yet.
    EXPECT_EQ(cam->portals().size(), 6u * 3u * 2u) << "every portal of the level goes to the camera";
    EXPECT_FALSE(rig.Player(Worlds::Cop)->SubscribedToInputs()) << "until the start tap";
    rig.pointer.PressAt({100, 100});
    rig.world.Step();
    EXPECT_TRUE(rig.multi->Started());
    // The tap subscribes the vehicles of inactive worlds too, which keeps them steering along with
    // the active one.
    for (auto& w : rig.multi->AllWorlds()) EXPECT_TRUE(w->GetMultiPlayerController()->SubscribedToInputs());
}

TEST(Worlds, LinksStayAcrossWorldsAndSidesForManySeeds) {
    for (uint64_t seed : {1ull, 2ull, 3ull, 17ull, 99ull, 12345ull}) {
        // The seed must come before the Rig, whose construction draws the links.
        Random::InitState(seed);
        Rig rig(StraightLevel());
        for (auto& w : rig.multi->AllWorlds())
            for (size_t g = 0; g < w->PortalsOnWorld.size(); ++g) {
                auto* gate = w->PortalsOnWorld[g].Get();
                for (bool right : {false, true}) {
                    Core::Portal* p = right ? gate->RightPortal() : gate->LeftPortal();
                    Core::Portal* linked = p->LinkedPortal();
                    ASSERT_NE(linked, nullptr) << "seed " << seed;
                    // A link is a pair: following it twice has to lead back to the same portal.
                    EXPECT_EQ(linked->LinkedPortal(), p) << "links go both ways";
                    WorldController* other = WorldOf(linked);
                    EXPECT_NE(other, w.Get()) << "never within one world, seed " << seed;
                    auto* otherGate = other->PortalsOnWorld[g].Get();
                    EXPECT_EQ(linked, right ? otherGate->RightPortal() : otherGate->LeftPortal())
                        << "same gate index and same side, seed " << seed;
                    EXPECT_EQ(linked->PortalIndex, static_cast<int>(g));
                }
            }
    }
}

TEST(Worlds, CoupleCheckGivesTheFirstPickedGateTwoDifferentWorlds) {
    // With the left portals linked, the right drawing must keep, for each pair's first portal, its
    // two doors apart. Over many drawings every pair has one portal whose doors differ.
    for (uint64_t seed = 1; seed <= 30; ++seed) {
        Random::InitState(seed);
        // A single gate at 60 leaves one drawing per side, so only gate 0 needs checking.
        Rig rig(StraightLevel(300, {60}));
        std::set<Core::Portal*> seen;
        for (auto& w : rig.multi->AllWorlds()) {
            auto* gate = w->PortalsOnWorld[0].Get();
            Core::Portal* r = gate->RightPortal();
            // Both ends of a pair go into the set, so with six worlds the loop checks three pairs
            // and not each of them twice.
            if (seen.count(r)) continue;
            Core::Portal* b = r->LinkedPortal();
            seen.insert(r);
            seen.insert(b);
            // Compares the world behind the right door with the world behind its left twin in the
            // same gate. If they are equal, the player has no real choice there.
            auto differs = [](Core::Portal* right) {
                return WorldOf(right->LinkedPortal()) != WorldOf(right->TwinPortal->LinkedPortal());
            };
            // The links do not show which portal of the pair was drawn first, and only that one is
            // sure to have two different worlds, so either may satisfy the check.
            EXPECT_TRUE(differs(r) || differs(b)) << "seed " << seed;
        }
    }
}

TEST(Worlds, GateFiresOnlyStrictlyInsideItsWindow) {
    struct Case { float before; bool fires; };
    // The gate fires when the distance left to it is above 0 and below 1. Both ends are excluded:
    // 0.99 fires, but 1.0 and 0.0 do not, nor does a vehicle 0.3 past the gate.
    for (Case c : {Case{0.5f, true}, Case{0.99f, true}, Case{1.0f, false}, Case{0.0f, false}, Case{-0.3f, false}, Case{3.f, false}}) {
        Rig rig(StraightLevel());
        int fired = 0;
        DualPortalController::PassTroughPortal.Subscribe([&] { ++fired; });
        WorldController* start = rig.Active();
        float gate = start->PortalsOnWorld[0]->GateDistance();
        // With following on, the vehicles would move during the step and the boundary cases would
        // no longer sit exactly on the boundary.
        for (auto& w : rig.multi->AllWorlds()) w->_playerSplineController->follow = false; // parked
        rig.PlaceAll(gate - c.before);
        rig.world.Step();
        EXPECT_EQ(fired, c.fires ? 1 : 0) << c.before << " before the gate";
        EXPECT_EQ(rig.Active() != start, c.fires);
        if (c.fires) {
            // The vehicles are still parked inside the window, so a gate that did not hold back
            // repeats would show a second event here.
            rig.world.Step(20);
            EXPECT_EQ(fired, 1) << "no second firing within 10 s";
        }
    }
}

TEST(Worlds, SideOfTheVehicleChoosesThePortalAndTheNextGateIsArmed) {
    for (bool right : {false, true}) {
        Rig rig(StraightLevel());
        WorldController* start = rig.Active();
        auto* gate = start->PortalsOnWorld[0].Get();
        // The destination is read from the links before the pass, as the world linked to the door
        // on the chosen side.
        Worlds expected = WorldOf((right ? gate->RightPortal() : gate->LeftPortal())->LinkedPortal())->Name;
        // Only the sign of the model's local x decides: 0.4 takes the right portal, -0.4 the left
        // one.
        start->GetMultiPlayerController()->_model->transform()->SetLocalPosition({right ? 0.4f : -0.4f, 0, 0});
        for (auto& w : rig.multi->AllWorlds()) w->_playerSplineController->follow = false;
        rig.PlaceAll(gate->GateDistance() - 0.5f);
        rig.world.Step();
        ASSERT_EQ(rig.Active()->Name, expected);
        // The list opens with the start world, and the pass appends the destination.
        EXPECT_EQ(rig.multi->PassedWorlds(), (std::vector<Worlds>{start->Name, expected}));
        EXPECT_TRUE(rig.Active()->PortalsOnWorld[1]->IsScanning()) << "the gate after the one passed";
        EXPECT_FALSE(rig.Active()->PortalsOnWorld[0]->IsScanning());
        // The old world's gate is disarmed 2 s later.
        EXPECT_TRUE(gate->IsScanning());
        rig.world.RunFor(2.1);
        EXPECT_FALSE(gate->IsScanning());
    }
}

TEST(Worlds, PassingTheLastGateWrapsToGateZeroAndRepeatsAreListed) {
    Rig rig(StraightLevel());
    Worlds a = rig.Active()->Name;
    // Any world other than the active one will do; the start world is not fixed here.
    Worlds b = a == Worlds::Cop ? Worlds::F1 : Worlds::Cop;
    // The second argument is the gate just passed, not the one to arm. With three gates, index 2
    // is followed by 0, and index 0 by 1.
    rig.multi->ActivateWorld(b, 2); // left the last of three gates
    EXPECT_TRUE(rig.World(b)->PortalsOnWorld[0]->IsScanning());
    rig.multi->ActivateWorld(a, 0);
    EXPECT_TRUE(rig.World(a)->PortalsOnWorld[1]->IsScanning());
    EXPECT_EQ(rig.multi->PassedWorlds(), (std::vector<Worlds>{a, b, a}));
    EXPECT_TRUE(rig.World(a)->IsActive());
    EXPECT_FALSE(rig.World(b)->IsActive());
}

TEST(Worlds, AllVehiclesTakeTheSpeedOfTheWorldJustActivated) {
    LevelData d = StraightLevel();
    // Speeds run from 5 to 10 by position in the list. The plane is at index 4, so its speed is 5
    // + 4 = 9, which no other world has.
    for (size_t i = 0; i < d.worlds.size(); ++i) d.worlds[i].speed = 5 + static_cast<float>(i);
    Rig rig(d);
    rig.multi->ActivateWorld(Worlds::Plane, 0);
    // The inactive vehicles must match as well, so that all of them stay level along the track.
    for (auto& w : rig.multi->AllWorlds()) EXPECT_FLOAT_EQ(w->GetMultiPlayerController()->MovementSpeed(), 9.f);
}

// The worlds' copies of the track lie apart, so a world switch cuts the camera to the new world's
// camera at once; a blend would fly it through the empty space between them (frames of sky only).
// The finish camera, in the same world, is still blended to.
TEST(Worlds, AWorldSwitchCutsTheCameraToTheNewWorld) {
    Rig rig(StraightLevel());
    rig.PlaceAll(40);
    rig.world.RunFor(1.0);
    auto* brain = Camera::main()->gameObject()->GetComponent<CameraBrain>();
    ASSERT_NE(brain, nullptr);
    // With a blend time of zero every switch would be a cut, and the test would pass without
    // proving anything.
    ASSERT_GT(brain->blendTime(), 0.f);
    Worlds from = rig.Active()->Name;
    Worlds to = from == Worlds::Cop ? Worlds::Sport : Worlds::Cop;
    rig.multi->ActivateWorld(to, 0);
    // A single frame is allowed, since the cut has to be complete on the first one.
    rig.world.Step();
    EXPECT_FALSE(brain->isBlending());
    VirtualCamera* vcam = rig.World(to)->_vCam.Get();
    ASSERT_EQ(brain->activeVirtualCamera(), vcam);
    EXPECT_NEAR(glm::length(Camera::main()->transform()->position() - vcam->transform()->position()), 0, 1e-3)
        << "the camera stands at the new world's camera on the first frame";
    Vector3 otherCam = rig.World(from)->_vCam->transform()->position();
    // Guards the check above: if both cameras stood at the same place, the position would match
    // even without a switch.
    EXPECT_GT(glm::length(vcam->transform()->position() - otherCam), 1.f) << "the worlds lie apart";
}
