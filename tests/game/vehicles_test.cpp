/*
 * Runs a whole level through a Rig and checks what the player sees of the vehicles: speed label,
 * steering range, boost and loss, the slide at a gate and the turn poses. Each test builds its own
 * Rig, feeds it a pointer press, a boost or a raised event, lets frames run, and then reads the
 * vehicle controllers. Input and boost reach the vehicles of all worlds, not only the active one,
 * so several tests loop over AllWorlds. Frames must run between cause and check wherever a value
 * eases towards its target.
 */
#include <gtest/gtest.h>

#include "GameplayRig.h"
#include "platform/core/Debug.h"
#include "platform/render/Effects.h"

using namespace GameplayTest;
using ::Game::Scripts::Controllers::InputController;
using ::Game::Scripts::Controllers::LevelBehaviour;

TEST(Vehicles, SpeedLabelReadsFortyPerUnitInCarsAndHundredFiftyInThePlane) {
    Rig rig(StraightLevel(2000, {}));
    rig.TapAndHold();
    rig.world.RunFor(6); // full speed 8, no boost
    // The speed is the same 8 everywhere, so only the factor of the vehicle differs: 8 x 40 = 320
    // for the cars, 8 x 150 = 1200 for the plane.
    for (auto [w, text] : {std::pair{Worlds::Cop, "320 mph"}, std::pair{Worlds::Sport, "320 mph"}, std::pair{Worlds::Plane, "1200 mph"}}) {
        auto* p = rig.Player(w);
        EXPECT_NEAR(p->CurrentSpeed(), 8.f, 1e-3) << ToString(w);
        EXPECT_EQ(p->_text->text(), text) << ToString(w);
    }
    // Lifting the finger counts the label down to 0 within 0.5 s.
    rig.pointer.Release();
    rig.world.RunFor(0.52);
    EXPECT_EQ(rig.Player(Worlds::Cop)->_text->text(), "0 mph");
    EXPECT_NEAR(rig.Player(Worlds::Cop)->CurrentSpeed(), 0.f, 1e-4);
}

TEST(Vehicles, DragsSteerEveryVehicleButNeverBeyondTwoUnits) {
    Rig rig(StraightLevel(2000, {}));
    rig.TapAndHold();
    rig.world.RunFor(2);
    // One 12-pixel drag per frame, 480 pixels in all, which is more than the steering range takes
    // up.
    for (int i = 1; i <= 40; ++i) {
        rig.pointer.DragTo({270.f + 12.f * static_cast<float>(i), 300});
        rig.world.Step();
    }
    // The vehicle eases after its target. Hence the target is compared exactly with 2, while the
    // position only has to lie between 1.9 and 2.
    rig.world.RunFor(2);
    for (auto& w : rig.multi->AllWorlds()) {
        auto* p = w->GetMultiPlayerController();
        EXPECT_FLOAT_EQ(p->TargetX(), 2.f) << ToString(w->Name);
        EXPECT_LE(p->CurrentPlayerXPos(), 2.f + 1e-5);
        EXPECT_GT(p->CurrentPlayerXPos(), 1.9f);
    }
    // Twice as many steps as before, down to x = -210, because the target now has to cross the
    // full range from 2 to -2.
    for (int i = 1; i <= 80; ++i) {
        rig.pointer.DragTo({750.f - 12.f * static_cast<float>(i), 300});
        rig.world.Step();
    }
    rig.world.RunFor(2);
    EXPECT_FLOAT_EQ(rig.Player(Worlds::F1)->TargetX(), -2.f);
    EXPECT_GE(rig.Player(Worlds::F1)->CurrentPlayerXPos(), -2.f - 1e-5);
}

TEST(Vehicles, BoostClampsAtOneAndAPenaltyToMinusThreeQuartersLoses) {
    struct Case { std::vector<float> boosts; float expected; bool lost; };
    // Boosts add up: 0.3 + 0.9 = 1.2 is cut to 1, and -0.74 is still kept as it is. A sum of -0.75
    // or lower loses and is stored as -1, whether it comes from one penalty or from several, as in
    // -0.5 - 0.1 - 0.2 = -0.8.
    for (const Case& c : {Case{{0.3f, 0.9f}, 1.f, false}, Case{{-0.74f}, -0.74f, false}, Case{{-0.75f}, -1.f, true},
                          Case{{-0.4f, -0.35f}, -1.f, true}, Case{{-0.5f, -0.1f, -0.2f}, -1.f, true}}) {
        LevelData d = StraightLevel(2000, {});
        d.boostDecay = 0; // hold every boost for the check
        Rig rig(d);
        int lost = 0, won = 0;
        LevelBehaviour::Completed.Subscribe([&](bool ok) { ok ? ++won : ++lost; });
        for (float b : c.boosts) rig.multi->SetBoost(b);
        for (auto& w : rig.multi->AllWorlds()) {
            EXPECT_FLOAT_EQ(w->GetMultiPlayerController()->BoostPer(), c.expected);
            EXPECT_EQ(w->GetMultiPlayerController()->EndReached(), c.lost);
        }
        // The controllers report the end right after SetBoost, but the level's result is only
        // looked at after a few frames. Any number of loss events above zero is accepted.
        rig.world.Step(3);
        EXPECT_EQ(lost > 0, c.lost) << "first boost " << c.boosts[0];
        EXPECT_EQ(won, 0);
    }
}

TEST(Vehicles, GatePassSlidesTheModelToTheSideItDrives) {
    struct Case { float x; float expected; };
    // The sign of x picks the side, and exactly 0 counts as right. The slide ends at 1 from either
    // direction, so 1.7 is pulled inwards.
    for (Case c : {Case{-0.3f, -1.f}, Case{0.f, 1.f}, Case{1.7f, 1.f}}) {
        Rig rig(StraightLevel(2000, {}));
        auto* p = rig.Player(Worlds::Cop);
        // The model is placed directly, without steering, so the pass starts from an exact x.
        p->_model->transform()->SetLocalPosition({c.x, 0, 0});
        DualPortalController::PassTroughPortal.Raise();
        rig.world.Step(2);
        EXPECT_FALSE(p->SubscribedToInputs()) << "inputs off during the pass";
        rig.world.RunFor(0.16); // the slide tween runs after the vehicle's own update, so it wins the frame
        EXPECT_NEAR(p->CurrentPlayerXPos(), c.expected, 1e-4) << "from " << c.x;
        EXPECT_TRUE(p->SubscribedToInputs()) << "back on 0.1 s after the pass";
    }
}

TEST(Vehicles, TurnPosesFollowEachWorldsStyle) {
    Rig rig(StraightLevel(2000, {}));
    for (Worlds w : {Worlds::Cop, Worlds::PickUp, Worlds::Plane, Worlds::Sport}) {
        auto* anim = rig.World(w)->GetMultiPlayerController()->GetComponent<MultiPlayerAnimationController>();
        // Angles scale with the turn amount 2: body yaw 2 x 8 = 16, wheels 2 x 5 = 10, barrels 2 x
        // 3 = 6.
        anim->PlayTurnAnimation(rig.World(w), 2.f);
        rig.world.Step();
        Vector3 e = anim->_modelTransform->localEulerAngles();
        // Euler angles may be read back in the range 0 to 360, where -10 appears as 350; 350 - 360
        // gives -10 again.
        auto wrap = [](float a) { return a > 180 ? a - 360 : a; };
        switch (w) {
        case Worlds::Plane:
            EXPECT_NEAR(anim->MoveX(), -2.f, 1e-6) << "the plane banks the other way";
            EXPECT_NEAR(wrap(e.z), -2.f * 5.f, 1e-3);
            EXPECT_NEAR(wrap(e.y), 0.f, 1e-3) << "roll replaces the body pose";
            break;
        case Worlds::Sport:
            EXPECT_NEAR(wrap(e.y), 40.f, 1e-3) << "drift yaw 2 x 20";
            EXPECT_NEAR(wrap(anim->_modelLeftWheelTransform->localEulerAngles().y), -10.f, 1e-3) << "counter-steer";
            break;
        case Worlds::PickUp:
            EXPECT_NEAR(wrap(anim->_barrels->localEulerAngles().z), 6.f, 1e-3);
            // The pickup adds the barrels to the common car pose, so it goes on to the body and
            // wheel checks below.
            [[fallthrough]];
        default:
            EXPECT_NEAR(wrap(e.y), 16.f, 1e-3) << ToString(w);
            EXPECT_NEAR(wrap(anim->_modelRightWheelTransform->localEulerAngles().y), 10.f, 1e-3) << ToString(w);
        }
    }
}
