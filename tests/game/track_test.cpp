/*
 * Checks how coins, obstacles and boost pads react to vehicles in a rig with several worlds, of
 * which one is active. Tests park the vehicles on an item and step the world so that the contact
 * is noticed, or call the trigger handler directly. Coins are paid into PlayerData, while
 * obstacles and pads change a boost that reads the same from every world's player controller.
 * Items of inactive worlds must stay unused even with a vehicle on them.
 */
#include <gtest/gtest.h>

#include "GameplayRig.h"
#include "game/track/PhysicsLink.h"
#include "game/track/TrackObjects.h"

using namespace GameplayTest;
using ::Game::Scripts::Models::PlayerData;
namespace PhysicsLink = CpiTemplate::Game::Scripts::PhysicsLink;

namespace {
// Includes inactive objects, so a switched-off pad is still found; null means that no such
// component is left, which the tests use to prove destruction.
template <class T>
T* First(WorldController* w) {
    auto all = w->gameObject()->GetComponentsInChildren<T>(true);
    return all.empty() ? nullptr : all.front();
}
// Gives the collider of the vehicle's model, for handing to a trigger handler without waiting for
// physics.
Collider& PlayerCollider(Rig& rig, Worlds w) {
    return *PhysicsLink::AsCollider(PhysicsLink::FindCollider(rig.Player(w)->_model.Get()));
}
// Parks every vehicle (no driving) `distance` along the track, in the middle of the road.
void Park(Rig& rig, float distance) {
    // Following stops first, otherwise the vehicles would drive off the chosen distance during the
    // steps that come after.
    for (auto& w : rig.multi->AllWorlds()) w->_playerSplineController->follow = false;
    rig.PlaceAll(distance);
}
// Items lie 30 apart in the middle of the road, so a vehicle parked at one distance meets one item
// at a time.
LevelData WithItems() {
    LevelData d = StraightLevel(400, {});
    d.boostDecay = 0; // keep every boost for the checks
    d.coins.push_back(LevelItem{50, 0, 0});
    d.obstacles.push_back(LevelItem{80, 0, static_cast<int>(ObstacleType::Bird)});
    d.pads.push_back(LevelItem{110, 0, static_cast<int>(SpeedBoostCoefficient::NegFifteen)});
    d.pads.push_back(LevelItem{140, 0, static_cast<int>(SpeedBoostCoefficient::PosThirty)});
    return d;
}
} // namespace

TEST(Track, BoostTableAndPenalties) {
    struct Case { SpeedBoostCoefficient c; float boost; };
    for (Case c : {Case{SpeedBoostCoefficient::PosTen, 0.1f}, Case{SpeedBoostCoefficient::PosTwenty, 0.2f},
                   Case{SpeedBoostCoefficient::PosThirty, 0.3f}, Case{SpeedBoostCoefficient::NegFive, -0.05f},
                   Case{SpeedBoostCoefficient::NegTen, -0.1f}, Case{SpeedBoostCoefficient::NegFifteen, -0.15f}}) {
        float b = 0;
        ASSERT_TRUE(BoostOf(c.c, b));
        EXPECT_FLOAT_EQ(b, c.boost);
    }
    float bird = 0, cone = 0, pad = 0, none = 0;
    ASSERT_TRUE(PenaltyOf(ObstacleType::Bird, bird));
    ASSERT_TRUE(PenaltyOf(ObstacleType::TrafficCone, cone));
    BoostOf(SpeedBoostCoefficient::NegFifteen, pad);
    EXPECT_FLOAT_EQ(bird, pad) << "a Bird costs what a NegFifteen pad costs";
    EXPECT_FLOAT_EQ(cone, -0.05f);
    // Values outside the enums are refused through the return value.
    EXPECT_FALSE(BoostOf(static_cast<SpeedBoostCoefficient>(9), none));
    EXPECT_FALSE(PenaltyOf(static_cast<ObstacleType>(7), none));
}

TEST(Track, CoinOfAnInactiveWorldStaysAndPaysOnceLaterInItsWorld) {
    Rig rig(WithItems());
    Worlds start = rig.Active()->Name;
    Worlds other = start == Worlds::Cop ? Worlds::F1 : Worlds::Cop;
    int before = PlayerData::CurrencyAmount();
    Park(rig, 50);
    rig.world.Step(3);
    auto* otherCoin = First<MoneyController>(rig.World(other));
    ASSERT_NE(otherCoin, nullptr);
    EXPECT_FALSE(otherCoin->Collected()) << "touched while its world was inactive";
    // Null is accepted too, since a collected coin is destroyed after a delay.
    EXPECT_TRUE(First<MoneyController>(rig.World(start)) == nullptr || First<MoneyController>(rig.World(start))->Collected());
    EXPECT_EQ(PlayerData::CurrencyAmount(), before + 1) << "exactly one coin, from the active world";

    // The same coin pays when its world is active and the vehicle touches it again.
    rig.multi->ActivateWorld(other, 0);
    // The vehicles were already standing on the coin, so they move off to 40 and back to 50 to
    // make a new contact.
    Park(rig, 40);
    rig.world.Step(2);
    Park(rig, 50);
    rig.world.Step(2);
    EXPECT_TRUE(otherCoin->Collected());
    EXPECT_EQ(PlayerData::CurrencyAmount(), before + 2);
    rig.world.RunFor(0.6);
    EXPECT_EQ(First<MoneyController>(rig.World(other)), nullptr) << "destroyed 0.5 s after the pick-up";
}

TEST(Track, TheSameObstacleTwiceInOneFrameCostsOnce) {
    Rig rig(WithItems());
    Worlds start = rig.Active()->Name;
    auto* obstacle = First<ObstacleController>(rig.World(start));
    ASSERT_NE(obstacle, nullptr);
    Collider& player = PlayerCollider(rig, start);
    // With no step between the two calls, both hits fall into one frame; the boost must end at
    // -0.15, not -0.30.
    obstacle->OnTriggerEnter(player);
    obstacle->OnTriggerEnter(player);
    for (auto& w : rig.multi->AllWorlds()) EXPECT_FLOAT_EQ(w->GetMultiPlayerController()->BoostPer(), -0.15f);
    rig.world.RunFor(0.3);
    EXPECT_EQ(First<ObstacleController>(rig.World(start)), nullptr) << "destroyed 0.25 s after the hit";
}

// The boosts add up: the first pad gives -0.15, the second adds 0.30, and 0.15 is then read from
// another world's vehicle as well.
TEST(Track, PadsChangeTheSharedBoostOnlyInTheActiveWorld) {
    Rig rig(WithItems());
    Worlds start = rig.Active()->Name;
    Park(rig, 110);
    rig.world.RunFor(0.4);
    for (auto& w : rig.multi->AllWorlds()) EXPECT_FLOAT_EQ(w->GetMultiPlayerController()->BoostPer(), -0.15f);
    Park(rig, 140);
    rig.world.RunFor(0.4); // the pad is made when the track window reaches it
    EXPECT_FLOAT_EQ(rig.Player(Worlds::Plane)->BoostPer(), 0.15f);
    EXPECT_FALSE(First<SpeedBoostIndicatorController>(rig.World(start))->gameObject()->activeSelf());
    for (auto& w : rig.multi->AllWorlds()) {
        if (w->Name == start) continue;
        auto pads = w->gameObject()->GetComponentsInChildren<SpeedBoostIndicatorController>();
        ASSERT_EQ(pads.size(), 1u) << "the pad under the parked vehicle of " << ToString(w->Name);
        EXPECT_FALSE(pads[0]->IsCollided()) << "inactive worlds' pads stay on the track";
    }
}

TEST(Track, ACollidersWithoutThePlayerTagPassesThroughEverything) {
    Rig rig(WithItems());
    WorldController* w = rig.Active();
    int before = PlayerData::CurrencyAmount();
    // Placed under the active world, so that an inactive world cannot be the reason why nothing
    // reacts.
    GameObject* stranger = CreateGameObject("Stranger", w->transform());
    PhysicsLink::AddSphereTrigger(stranger, 1.f);
    auto* track = w->_playerSplineController->spline.Get();
    // These are the distances of the coin, the bird and the two pads from WithItems.
    for (float d : {50.f, 80.f, 110.f, 140.f}) {
        stranger->transform()->SetPosition(track->PositionAt(d) + Vector3(0, 0.6f, 0));
        rig.world.Step(2);
    }
    EXPECT_EQ(PlayerData::CurrencyAmount(), before);
    EXPECT_FALSE(First<MoneyController>(w)->Collected());
    EXPECT_FALSE(First<ObstacleController>(w)->IsCollided());
    EXPECT_FLOAT_EQ(w->GetMultiPlayerController()->BoostPer(), 0.f);
}
