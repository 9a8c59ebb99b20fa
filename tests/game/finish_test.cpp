/*
 * Drives or places cars at the finish line and checks what follows: the parade of visited worlds'
 * models, the player's last position and the single win. The parade and inactive-world tests
 * switch off spline following and set distances by hand, so that only the placement can trigger
 * the line. The last test plays a whole level with a held press instead.
 */
#include <gtest/gtest.h>

#include "GameplayRig.h"
#include "game/track/FinishLineController.h"
#include "platform/core/Debug.h"

using namespace GameplayTest;
using ::Game::Scripts::Controllers::LevelBehaviour;

namespace {
float Dist(Vector3 a, Vector3 b) { return glm::length(a - b); }
} // namespace

TEST(Finish, ParadeParksTwoModelsPerBlockAndDrivesToTheLastBlockUsed) {
    // Worlds visited (n) → blocks used by the models and the block where the player's model ends.
    struct Case { int n; int endBlock; };
    // The end block is n / 2 in each case. With n = 5 the models fill blocks 0, 0, 1, 1, 2 and the
    // player ends at block 2; with n = 2 both models park in block 0 and the player goes on to
    // block 1.
    for (Case c : {Case{1, 0}, Case{2, 1}, Case{5, 2}}) {
        Rig rig(StraightLevel(300, {60, 120, 180, 200}));
        int won = 0;
        LevelBehaviour::Completed.Subscribe([&](bool ok) { won += ok ? 1 : 0; });
        const Worlds order[] = {Worlds::F1, Worlds::Plane, Worlds::F1, Worlds::Sport};
        // The start world already counts as passed, so n worlds need n - 1 activations, and none
        // for n = 1. F1 comes twice in the order, and a return visit adds its own entry.
        for (int i = 0; i + 1 < c.n; ++i) rig.multi->ActivateWorld(order[i], i);
        ASSERT_EQ(static_cast<int>(rig.multi->PassedWorlds().size()), c.n);
        WorldController* w = rig.Active();
        FinishLineController* line = w->_finishLineController.Get();
        ASSERT_GE(static_cast<int>(line->_finishBlocks.size()), c.endBlock + 1);
        for (auto& other : rig.multi->AllWorlds()) other->_playerSplineController->follow = false;
        rig.PlaceAll(line->LineDistance() + 0.5f); // just past the line
        ASSERT_TRUE(rig.world.RunUntil([&] { return line->IsFinishReached(); }, 1.0)) << "n = " << c.n;
        EXPECT_TRUE(w->GetMultiPlayerController()->EndReached());
        EXPECT_EQ(static_cast<int>(line->ModelList().size()), c.n);
        // About one second for each block up to the end block, plus a margin: 3.2 s for n = 5.
        rig.world.RunFor(1.0 * (c.endBlock + 1) + 0.2);
        for (int m = 0; m < c.n; ++m) {
            // Two models share a block, even ones on the left: model 3 parks at block 1, right.
            FinishBlock* block = line->_finishBlocks[static_cast<size_t>(m / 2)].Get();
            Transform* spot = (m % 2 == 0 ? block->LeftParking : block->RightParking).Get();
            Transform* model = line->ModelList()[static_cast<size_t>(m)].Get();
            EXPECT_LT(Dist(model->position(), spot->position()), 1e-3) << "model " << m << " of " << c.n;
            EXPECT_NEAR(model->localScale().x, 0.2f, 1e-4);
        }
        Vector3 end = line->_finishBlocks[static_cast<size_t>(c.endBlock)]->CenterTransform->position();
        EXPECT_LT(Dist(line->Player()->position(), end), 1e-3) << "n = " << c.n;
        rig.world.Step(2);
        EXPECT_EQ(won, 1) << "won once, with no extra delay";
    }
}

TEST(Finish, MissingWorldModelFallsBackToTheFirstEntryAndLogs) {
    Rig rig(StraightLevel(300, {60}));
    WorldController* w = rig.Active();
    FinishLineController* line = w->_finishLineController.Get();
    auto first = line->_worldModelList.front().VehicleModel;
    auto sport = line->GetModelOfTheWorld(Worlds::Sport);
    // Sport must have a model of its own at first, or the fallback below would prove nothing.
    ASSERT_NE(sport, first);
    std::erase_if(line->_worldModelList, [](const FinishLineController::WorldModel& m) { return m.World == Worlds::Sport; });
    // Capture starts before the lookup that logs.
    LogCapture log;
    EXPECT_EQ(line->GetModelOfTheWorld(Worlds::Sport), first);
    EXPECT_TRUE(log.Contains("world model not found"));
}

TEST(Finish, TheLineOfAnInactiveWorldNeverFires) {
    Rig rig(StraightLevel(300, {60}));
    WorldController* active = rig.Active();
    for (auto& other : rig.multi->AllWorlds()) other->_playerSplineController->follow = false;
    // Picks a world that is not active whichever one the level started with: Cop, or F1 when Cop
    // is active.
    WorldController* inactive = rig.World(active->Name == Worlds::Cop ? Worlds::F1 : Worlds::Cop);
    // Three units past its own line, so being inactive is what keeps it from firing.
    inactive->_playerSplineController->distance = inactive->_finishLineController->LineDistance() + 3;
    rig.world.RunFor(1.0);
    EXPECT_FALSE(inactive->_finishLineController->IsFinishReached());
    EXPECT_FALSE(active->_finishLineController->IsFinishReached());
    EXPECT_FALSE(inactive->GetMultiPlayerController()->EndReached());
}

TEST(Finish, AHeldPressDrivesAStraightLevelToTheWin) {
    Rig rig(StraightLevel(160, {40, 80}), 0.02);
    int won = 0, lost = 0;
    LevelBehaviour::Completed.Subscribe([&](bool ok) { ok ? ++won : ++lost; });
    rig.TapAndHold();
    // A loss ends the wait too, so a failed run shows up in the next check without using the full
    // 60 seconds.
    ASSERT_TRUE(rig.world.RunUntil([&] { return won + lost > 0; }, 60));
    EXPECT_EQ(won, 1);
    // The start world plus one for each of the two gates, at 40 and 80, both before the finish at
    // 160 - 40 = 120.
    EXPECT_EQ(rig.multi->PassedWorlds().size(), 3u) << "both gates passed";
}
