/*
 * Plays two reward effects, a burst of coins flying to a target and a praise word popping up, on a
 * test world that moves time in steps of 0.01. Each object is built from JSON scene data, after
 * the end-level component types are registered, so the path lookups are exercised too. The
 * callbacks add to local counters and lists while the world steps, and these are compared with the
 * expected times and order. Both effects are also started a second time while still running, to
 * fix which callbacks survive.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/app/Random.h"
#include "platform/core/GameObject.h"
#include "platform/resources/Resources.h"
#include "platform/time/Time.h"
#include "platform/ui/Text.h"
#include "screens/gameover/EndLevelComponents.h"
#include "screens/rewards/MovingCoinAnimator.h"
#include "screens/rewards/SuccessWordsElement.h"
#include "support/TestWorld.h"

using Engine::Testing::TestWorld;
using Game::Scripts::Views::MovingCoinAnimator;
using Game::Scripts::Views::SuccessWordsElement;

namespace {

// A burst point with `coins` coin children and a target 400 units up and to the right, built from
// scene data the way the panel template builds its own.
MovingCoinAnimator* MakeAnimator(int coins, Engine::Vector3 offset = {0, 0, 0}) {
    // Must come before Instantiate, which has to know the type name used in the JSON. One test
    // builds two animators, so registering again has to be harmless.
    Game::Scripts::Views::RegisterEndLevelComponents();
    Engine::Json children = Engine::Json::array();
    // Filled in step with the children, so the names match. With zero coins both stay empty arrays
    // and the animator gets an empty list.
    Engine::Json paths = Engine::Json::array(); // relative to the animator's object
    for (int i = 0; i < coins; ++i) {
        children.push_back({{"name", "Coin" + std::to_string(i)}});
        paths.push_back("Coin" + std::to_string(i));
    }
    Engine::Json root = {
        {"name", "Root"},
        {"children",
         {{{"name", "Target"}, {"position", {400, 300, 0}}},
          {{"name", "Burst"},
           {"position", {100, 100, 0}},
           {"components",
            {{{"type", "MovingCoinAnimator"},
              {"Coins", paths},
              {"TargetPosition", "/Root/Target"},
              {"TargetPositionOffset", {offset.x, offset.y, offset.z}}}}},
           {"children", children}}}}};
    auto* go = Engine::Resources::Instantiate(Engine::Resources::FromJson(root, "coins"));
    return go->transform()->Find("Burst")->gameObject()->GetComponent<MovingCoinAnimator>();
}

} // namespace

TEST(MovingCoinAnimatorTest, FirstAndLastCoinArriveOnTime) {
    struct Case { int coins; };
    // With a single coin the first and the last arrival are the same one, and both callbacks must
    // still run, in that order.
    for (Case c : {Case{1}, Case{2}, Case{8}}) {
        SCOPED_TRACE(std::to_string(c.coins) + " coins");
        TestWorld world(0.01);
        // Seeded before the animator is built, so random draws repeat from case to case and run to
        // run.
        Engine::Random::InitState(3);
        auto* anim = MakeAnimator(c.coins, {0, 10, 0});
        world.Step();
        for (auto& coin : anim->Coins()) EXPECT_FALSE(coin->activeSelf()) << "hidden until the first burst";

        std::vector<std::string> order;
        // Minus one means not called yet; the wait below relies on it.
        double first = -1, last = -1;
        const double start = Engine::Time::time();
        anim->Move([&] { order.push_back("first"); first = Engine::Time::time() - start; },
                   [&] { order.push_back("last"); last = Engine::Time::time() - start; });
        for (auto& coin : anim->Coins()) EXPECT_TRUE(coin->activeSelf());
        // During its hang the last coin stands where it burst to, within 150 units of the point.
        world.RunFor(0.05 * c.coins + 0.6);
        Engine::Vector3 hang = anim->Coins().back()->transform()->localPosition();
        EXPECT_LE(std::abs(hang.x), 150.f);
        EXPECT_LE(std::abs(hang.y), 150.f);
        // One more step without any movement shows a real hang, not a slow drift.
        world.Step();
        EXPECT_EQ(anim->Coins().back()->transform()->localPosition(), hang);
        ASSERT_TRUE(world.RunUntil([&] { return last >= 0; }, 5));
        EXPECT_EQ(order, (std::vector<std::string>{"first", "last"}));
        EXPECT_NEAR(first, 1.75, 0.025);
        // Coins follow each other 0.05 apart: eight coins end at 1.75 + 0.05 * 7 = 2.10. The
        // tolerance is two and a half steps.
        EXPECT_NEAR(last, 1.75 + 0.05 * (c.coins - 1), 0.025);
        EXPECT_FLOAT_EQ(anim->GetDuration(), 1.f);
        for (auto& coin : anim->Coins()) {
            EXPECT_FALSE(coin->activeSelf()) << "a coin disappears into the target";
            // World position, not local: the target's y of 300 plus the offset of 10 gives 310.
            Engine::Vector3 p = coin->transform()->position();
            EXPECT_NEAR(p.x, 400.f, 0.01f);
            EXPECT_NEAR(p.y, 310.f, 0.01f);
        }
    }
}

TEST(MovingCoinAnimatorTest, EmptyCoinListReportsNothingAndALaterMoveTakesOverTheCallbacks) {
    TestWorld world(0.01);
    auto* empty = MakeAnimator(0);
    int calls = 0;
    empty->Move([&] { ++calls; }, [&] { ++calls; });
    world.RunFor(4);
    EXPECT_EQ(calls, 0);

    auto* anim = MakeAnimator(3);
    int oldCalls = 0, newFirst = 0, newLast = 0;
    anim->Move([&] { ++oldCalls; }, [&] { ++oldCalls; });
    // Stops short of the first arrival at 1.75, so the first burst is still under way when the
    // second begins.
    world.RunFor(1.0);
    // A second burst restarts the coins; only the new callbacks hear about the arrivals.
    anim->Move([&] { ++newFirst; }, [&] { ++newLast; });
    for (auto& coin : anim->Coins()) EXPECT_EQ(coin->transform()->localPosition(), Engine::Vector3(0, 0, 0));
    world.RunFor(4);
    EXPECT_EQ(oldCalls, 0);
    // Only a lower bound is fixed for the new callbacks, not an exact count.
    EXPECT_GE(newFirst, 1);
    EXPECT_GE(newLast, 1);
}

TEST(SuccessWordsElementTest, WordPopsHoldsAndShrinksAndANewWordReplacesIt) {
    TestWorld world(0.01);
    Game::Scripts::Views::RegisterEndLevelComponents();
    Engine::Json root = {{"name", "Words"},
                         {"components", {{{"type", "SuccessWordsElement"}, {"SuccessWord", "Word"}}}},
                         {"children", {{{"name", "Word"}, {"components", {{{"type", "Text"}}}}}}}};
    auto* go = Engine::Resources::Instantiate(Engine::Resources::FromJson(root, "words"));
    auto* words = go->GetComponent<SuccessWordsElement>();
    Engine::Text* text = words->Word();
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(text->gameObject()->activeSelf());
    EXPECT_EQ(words->Words(), (std::vector<std::string>{"Great", "Excellent", "Perfect", "Amazing", "VeryGood"}));

    int started = 0, completed = 0;
    words->ShootRandomWord([&] { ++started; }, [&] { ++completed; });
    EXPECT_TRUE(text->gameObject()->activeSelf());
    // The word is random, so only membership is checked. Words() has to return a reference, since
    // the iterators must come from one container.
    EXPECT_NE(std::find(words->Words().begin(), words->Words().end(), text->text()), words->Words().end());
    world.Step();
    EXPECT_EQ(started, 1);
    world.RunFor(0.6);
    EXPECT_NEAR(text->transform()->localScale().x, 1.f, 1e-4f) << "holds at full size";
    world.RunFor(1.5);
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(text->gameObject()->activeSelf());

    // Replaced while it holds: the first word's completion never runs.
    int firstDone = 0, secondDone = 0;
    words->ShootRandomWord(nullptr, [&] { ++firstDone; });
    world.RunFor(1.0);
    words->ShootRandomWord(nullptr, [&] { ++secondDone; });
    // Checked without a step: the new word starts from zero scale inside the call itself.
    EXPECT_EQ(text->transform()->localScale().x, 0.f);
    world.RunFor(3);
    EXPECT_EQ(firstDone, 0);
    EXPECT_EQ(secondDone, 1);
}
