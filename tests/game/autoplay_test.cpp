#include <gtest/gtest.h>

#include <cmath>

#include "GameplayRig.h"
#include "game/autoplay/AutoplayBot.h"
#include "game/track/TrackObjects.h"
#include "platform/app/Application.h"
#include "platform/app/Random.h"

using namespace GameplayTest;
using ::Game::Scripts::Controllers::LevelBehaviour;
using ::Game::Scripts::Models::PlayerData;

namespace {
LevelData BotLevel() {
    LevelData d = StraightLevel(220, {60, 120, 170});
    for (auto& w : d.worlds) w.speed = 16;
    d.boostDecay = 0.6f;
    // A wall of cones in the middle lanes with coins beside them, and a pad.
    for (float x : {-0.6f, 0.f, 0.6f}) d.obstacles.push_back(LevelItem{90, x, static_cast<int>(ObstacleType::TrafficCone)});
    for (float z = 86; z <= 94; z += 2) d.coins.push_back(LevelItem{z, 1.8f, 0});
    d.pads.push_back(LevelItem{145, -1.2f, static_cast<int>(SpeedBoostCoefficient::PosTwenty)});
    return d;
}
struct Outcome {
    int won = 0, lost = 0, coins = 0;
    std::vector<Worlds> passed;
    bool operator==(const Outcome&) const = default;
};
Outcome Play(uint64_t seed, float skill = 1, float* widestSteer = nullptr) {
    Random::InitState(seed);
    Rig rig(BotLevel(), 0.04);
    Outcome o;
    LevelBehaviour::Completed.Subscribe([&](bool ok) { ok ? ++o.won : ++o.lost; });
    int before = PlayerData::CurrencyAmount();
    AutoplayBot::Install()->SetSkill(skill);
    rig.world.RunUntil([&] {
        if (widestSteer) *widestSteer = std::max(*widestSteer, std::abs(rig.Active()->GetMultiPlayerController()->TargetX()));
        return o.won + o.lost > 0;
    }, 120);
    o.coins = PlayerData::CurrencyAmount() - before;
    o.passed = rig.multi->PassedWorlds();
    return o;
}
} // namespace

TEST(Autoplay, BotTapsDrivesDodgesCollectsAndWinsTheSameWayForOneSeed) {
    Outcome a = Play(5);
    EXPECT_EQ(a.won, 1);
    EXPECT_EQ(a.lost, 0);
    EXPECT_EQ(a.passed.size(), 4u) << "three gates passed";
    EXPECT_GE(a.coins, 3) << "steered to the coins beside the cones";
    Outcome b = Play(5);
    EXPECT_EQ(a, b) << "a seed replays the same run";
}

TEST(Autoplay, SkillZeroNeverSteersAndASkillBetweenRepeatsForOneSeed) {
    // Never steering, the car keeps the lane a gate pass puts it in (±1): it passes the gates
    // and hits the cones.
    float widest = 0;
    Outcome none = Play(5, 0.f, &widest);
    EXPECT_EQ(none.won + none.lost, 1);
    EXPECT_LE(widest, 1.001f) << "no drag beyond the gate lane";
    EXPECT_LT(none.coins, 3) << "the coins beside the cones need steering";

    float careful = 0;
    Play(5, 1.f, &careful);
    EXPECT_GT(careful, 1.5f) << "the full-skill bot steers out to the coins";

    Outcome half = Play(11, 0.5f), again = Play(11, 0.5f);
    EXPECT_EQ(half, again) << "carelessness is drawn from the seeded source";
}

TEST(Autoplay, TheSkillComesFromTheRunsRequestAndImpliesTheBot) {
    // The app hands --autoplay-skill down as a number (what the command line accepts is checked in
    // the app's tests); the bot clamps it to 0..1 and takes 1 for anything that is not a number.
    struct Case { double given; float skill; };
    const Case cases[] = {{0, 0.f}, {0.35, 0.35f}, {1, 1.f}, {7, 1.f}, {-2, 0.f}, {std::nan(""), 1.f}};
    for (const Case& c : cases) {
        Engine::Testing::TestWorld world;
        AutoplayBot::RequestForRun(false, c.given);
        EXPECT_TRUE(AutoplayBot::RequestedOnCommandLine()) << "a skill implies the bot: " << c.given;
        EXPECT_FLOAT_EQ(AutoplayBot::Install()->Skill(), c.skill) << c.given;
    }
    {
        Engine::Testing::TestWorld world;
        AutoplayBot::RequestForRun(true);
        EXPECT_TRUE(AutoplayBot::RequestedOnCommandLine());
        EXPECT_FLOAT_EQ(AutoplayBot::Install()->Skill(), 1.f) << "no skill given: the best";
    }
    Engine::Testing::TestWorld world;
    EXPECT_FALSE(AutoplayBot::RequestedOnCommandLine()) << "the request ended with its run";
    EXPECT_FLOAT_EQ(AutoplayBot::Install()->Skill(), 1.f);
}
