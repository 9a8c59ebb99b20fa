// The HUD: in-game and loading panels, the coin bar and the plain end-of-level panel, over the
// real stat store and panel manager on the manual clock.
#include <gtest/gtest.h>

#include <cmath>

#include "game/GameController.h"
#include "game/GameOverPanelParams.h"
#include "game/PlayerData.h"
#include "game/PlayerStats.h"
#include "navigation/PanelManager.h"
#include "platform/prefs/ProtectedPrefs.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "screens/hud/CurrencyElement.h"
#include "screens/hud/InGamePanel.h"
#include "support/PlainGameOverPanel.h"
#include "support/TestWorld.h"
#include "util/ZalLog.h"

using namespace Game::Scripts;
using Models::PlayerData;
using Views::CoinBarPos;

namespace {

// Each test gets its own world, an open stat store, a panel manager and an empty canvas. The tests
// build just the panels or bar they need, with Define and MakeCoinBar, and move time forward by
// hand through world.
class HudTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The store is opened before the stats are initialised on top of it. A failed open stops
        // SetUp here, and gtest then skips the test body, so the null panels and canvas pointers
        // are not used.
        ASSERT_TRUE(Engine::ProtectedPrefs::Open(world.dataDir()));
        Plugins::KelStats::PlayerStats::Initialize(PlayerData::Stats());
        panels = world.Create("Navigation")->AddComponent<ZaltroNavigation::PanelManager>();
        canvas = world.Create("Canvas");
        canvas->AddComponent<Engine::Canvas>();
    }
    Engine::Text* MakeText(const char* name, Engine::Transform* parent) {
        auto* go = world.Create(name, parent);
        go->AddComponent<Engine::RectTransform>();
        return go->AddComponent<Engine::Text>();
    }
    // The content type doubles as the object's name and as the key that Open and ChangePanel take.
    // The object is switched off before the view is added, so a panel starts hidden and becomes
    // visible only when the manager opens it.
    template <class V> V* Define(const std::string& ct) {
        auto* go = world.Create(ct, canvas->transform());
        go->SetActive(false);
        go->AddComponent<Engine::RectTransform>();
        auto* v = go->AddComponent<V>();
        panels->AddDefinition(ct, Engine::Ref<ZaltroNavigation::ContentBase>(v));
        return v;
    }
    Views::CurrencyElement* MakeCoinBar() {
        auto* bar = world.Create("CoinBar", canvas->transform());
        bar->AddComponent<Engine::RectTransform>();
        auto* container = world.Create("Container", bar->transform());
        container->AddComponent<Engine::RectTransform>();
        auto* left = world.Create("Left", bar->transform());
        left->AddComponent<Engine::RectTransform>()->SetAnchoredPosition({-300, 0});
        auto* right = world.Create("Right", bar->transform());
        right->AddComponent<Engine::RectTransform>()->SetAnchoredPosition({300, 0});
        // The bar is off while the component is added and its four references are filled, and goes
        // active only once they are all set. Activating it earlier would let the component run
        // with an empty text, container or side anchor.
        bar->SetActive(false);
        auto* e = bar->AddComponent<Views::CurrencyElement>();
        e->_currencyText = Engine::Ref<Engine::Text>(MakeText("CoinText", container->transform()));
        e->_coinContainer = Engine::Ref<Engine::Transform>(container->transform());
        e->_tweenLeftParent = Engine::Ref<Engine::Transform>(left->transform());
        e->_tweenRightParent = Engine::Ref<Engine::Transform>(right->transform());
        bar->SetActive(true);
        return e;
    }

    Engine::Testing::TestWorld world{0.02};
    ZaltroNavigation::PanelManager* panels = nullptr;
    Engine::GameObject* canvas = nullptr;
};

} // namespace

TEST_F(HudTest, PanelsShowTheLevelAndReportNoSuccess) {
    auto* inGame = Define<Views::InGamePanel>("InGamePanel");
    inGame->_levelText = Engine::Ref<Engine::Text>(MakeText("LevelText", inGame->transform()));
    auto* loading = Define<Views::LoadingPanel>("LoadingPanel");

    // Set to true beforehand, so the false read after Open shows that opening clears the flag and
    // not merely that it starts out false.
    loading->IsSuccess = true;
    ASSERT_EQ(panels->Open("LoadingPanel"), loading);
    EXPECT_FALSE(loading->IsSuccess);
    EXPECT_TRUE(loading->gameObject()->activeSelf());

    PlayerData::SetPlayerLevel(12);
    // The old panel has to be hidden by the time ChangePanel returns; the new one gets two steps
    // before it must be the active content.
    panels->ChangePanel("InGamePanel");
    EXPECT_FALSE(loading->gameObject()->activeSelf());
    world.Step(2);
    ASSERT_TRUE(panels->CompareActiveContentType("InGamePanel"));
    EXPECT_EQ(inGame->_levelText->text(), "LEVEL 12");

    // The label follows the level at every opening; closing reports at once.
    int closed = 0;
    inGame->Closed.Subscribe([&](bool) { ++closed; });
    panels->Close();
    EXPECT_GE(closed, 1);
    EXPECT_EQ(panels->ActiveView(), nullptr);
    // The level changes while no panel is open, so the label can read 13 only if opening reads the
    // level again.
    PlayerData::SetPlayerLevel(13);
    panels->Open("InGamePanel");
    EXPECT_EQ(inGame->_levelText->text(), "LEVEL 13");
}

TEST_F(HudTest, CoinBarCountsToEachNewBalanceAndSettlesASecondLater) {
    // The balance is set before the bar exists, so the first text is the full amount with no count
    // from zero.
    PlayerData::SetCurrencyAmount(9000);
    auto* bar = MakeCoinBar();
    world.Step(); // Start
    EXPECT_EQ(bar->_currencyText->text(), "9.000");
    EXPECT_EQ(bar->currentCoin(), 9000);

    // The expected texts also pin the number format: 9000 reads "9.000" with a dot, while 13000
    // and 20500 shorten to "13K" and "20.5K".
    PlayerData::SetCurrencyAmount(13000);
    world.RunFor(0.5);
    const std::string midway = bar->_currencyText->text();
    EXPECT_NE(midway, "9.000");
    EXPECT_NE(midway, "13K");
    // A second change within the second: a new count from the settled 9000, ending on the latest.
    PlayerData::SetCurrencyAmount(20500);
    // 0.5 + 0.52 s is just past one second after the first change, so the settled amount is
    // already 20500. The second count, begun at 0.5 s, lasts until about 1.5 s, which is why the
    // text is checked only after another half second.
    world.RunFor(0.52);
    EXPECT_EQ(bar->currentCoin(), 20500) << "settles on the balance read 1 s after the first change";
    world.RunFor(0.5);
    EXPECT_EQ(bar->_currencyText->text(), "20.5K");
    EXPECT_EQ(bar->currentCoin(), 20500);

    // A drop counts down the same way.
    PlayerData::SetCurrencyAmount(150);
    world.RunFor(0.5);
    EXPECT_NE(bar->_currencyText->text(), "150");
    world.RunFor(0.6);
    EXPECT_EQ(bar->_currencyText->text(), "150");
    EXPECT_EQ(bar->currentCoin(), 150);
}

TEST_F(HudTest, CoinBarShakesOnInsufficientFundsAndSlidesOncePerSide) {
    auto* bar = MakeCoinBar();
    world.Step();
    Engine::Transform* container = bar->_coinContainer.Get();

    Controllers::GameController::InsufficientFunds();
    world.RunFor(0.05);
    // The absolute value accepts a lean to either side, since only the fact that the container is
    // tilted matters this early in the shake.
    EXPECT_GT(std::abs(container->localEulerAngles().z), 0.5f);
    world.RunFor(0.4);
    EXPECT_NEAR(container->localEulerAngles().z, 0, 1e-3); // three wiggles, then back to rest

    const float x0 = container->position().x;
    bar->TweenLeftCoinView();
    // Both calls come before any step, and the side is expected to change at the call itself,
    // ahead of the movement.
    bar->TweenLeftCoinView(); // already going left: nothing more
    EXPECT_EQ(bar->coinBarPos(), CoinBarPos::CoinBarLeft);
    world.RunFor(1.0);
    EXPECT_NEAR(container->position().x, bar->_tweenLeftParent->position().x, 1e-3);
    // Matching the anchor alone would also pass if the container had been there from the start, so
    // it must have moved left by more than one unit too.
    EXPECT_LT(container->position().x, x0 - 1);
    bar->TweenRightCoinView();
    world.RunFor(1.0);
    EXPECT_EQ(bar->coinBarPos(), CoinBarPos::CoinBarRight);
    EXPECT_NEAR(container->position().x, bar->_tweenRightParent->position().x, 1e-3);
}

TEST_F(HudTest, PlainEndPanelCreditsTheRewardThenCallsBack) {
    auto* end = Define<Views::PlainGameOverPanel>("GameOverPanel");
    // A one second show time puts the payout between the two checks below, at 0.9 s and at 1.02 s.
    end->ShowSeconds = 1.0f;
    ZaltroLog::ZalLog::DebugModeScope debug(true);
    Engine::LogCapture log;
    // Without its parameters the panel stays closed.
    panels->Open(std::make_shared<ZaltroNavigation::Models::PanelParams>("GameOverPanel"));
    EXPECT_TRUE(log.Contains("Panel params required for opening the GameOverPanel."));
    EXPECT_FALSE(end->gameObject()->activeSelf());
    // The refused opening is closed as well, so the next Open starts with no active view.
    panels->Close();

    PlayerData::SetCurrencyAmount(50);
    int completed = 0;
    EXPECT_EQ(panels->ActiveView(), nullptr);
    // The parameters carry the result, the reward and the callback. 50 coins plus the reward of
    // 140 give the 190 expected once the show time is over.
    ASSERT_EQ(panels->Open(std::make_shared<Models::GameOverPanelParams>(true, 140, [&] { ++completed; })), end)
        << (log.Lines().empty() ? "" : log.Lines().back().text);
    EXPECT_TRUE(end->gameObject()->activeSelf());
    world.RunFor(0.9);
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(PlayerData::CurrencyAmount(), 50);
    world.RunFor(0.12);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(PlayerData::CurrencyAmount(), 190);

    // Closed before paying out: nothing is credited for that opening.
    panels->Close();
    // Paying this reward would make 310 coins and a second callback. Running 1.5 s, longer than
    // the show time, shows that closing cancels the payout and does not just delay it.
    panels->Open(std::make_shared<Models::GameOverPanelParams>(false, 120, [&] { ++completed; }));
    panels->Close();
    world.RunFor(1.5);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(PlayerData::CurrencyAmount(), 190);
}
