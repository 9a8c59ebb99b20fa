#include <gtest/gtest.h>

#include "GameplayRig.h"
#include "game/autoplay/AutoplayBot.h"
#include "game/track/TrackObjects.h"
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
Outcome Play(uint64_t seed) {
    Random::InitState(seed);
    Rig rig(BotLevel(), 0.04);
    Outcome o;
    LevelBehaviour::Completed.Subscribe([&](bool ok) { ok ? ++o.won : ++o.lost; });
    int before = PlayerData::CurrencyAmount();
    AutoplayBot::Install();
    rig.world.RunUntil([&] { return o.won + o.lost > 0; }, 120);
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
