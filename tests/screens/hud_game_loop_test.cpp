// The first scene as shipped (assets/scenes/Main.json) played on the manual clock, over levels that
// drive themselves:
// the loop's order of curtain, panels and events, the level counter, rewards and coins, the calls
// into progress and analytics, and the HUD it shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/CrossfadeBehaviour.h"
#include "game/GameComponents.h"
#include "game/GameController.h"
#include "game/GameHooks.h"
#include "game/GameOverPanelParams.h"
#include "game/InGameController.h"
#include "game/LevelBehaviour.h"
#include "game/PlayerData.h"
#include "game/autoplay/AutoplayBot.h"
#include "navigation/Nav.h"
#include "navigation/PanelManager.h"
#include "navigation/PopupManager.h"
#include "navigation/OverlayManager.h"
#include "navigation/PopupView.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/input/Input.h"
#include "platform/ui/Button.h"
#include "platform/app/Random.h"
#include "platform/prefs/ProtectedPrefs.h"
#include "platform/resources/Resources.h"
#include "platform/ui/Text.h"
#include "platform/app/Application.h"
#include "screens/gameover/EndLevelComponents.h"
#include "screens/hud/CurrencyElement.h"
#include "screens/hud/HudComponents.h"
#include "screens/hud/InGamePanel.h"
#include "screens/template/TemplateComponents.h"
#include "screens/tutorials/TutorialComponents.h"
#include "support/SelfPlayingAssets.h"
#include "support/TestWorld.h"

#include <nlohmann/json.hpp>

using namespace Game::Scripts;
using Controllers::GameController;
using Controllers::GameHooks;
using Controllers::InGameController;
using Controllers::LevelBehaviour;
using Models::PlayerData;
using ZaltroNavigation::Nav;

namespace {

using Engine::Testing::SelfPlayingAssets;

// One played level, filled in as events arrive: the level number at GameStarted, the reward when
// the end panel opens, the result at GameEnded. A turn still being played keeps its defaults.
struct Turn {
    bool won = false;
    int reward = 0;
    int levelAtStart = 0;
};

// Plays the scene with hooks and event handlers that write what happens into one timeline, so the
// tests can compare the order across controllers and panels. Play does not begin with Load: a test
// has to run the action held in gmReady, which stands for the GM host becoming ready.
class GameLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Engine::ProtectedPrefs::Open(world.dataDir()));
        // The loader is pointed at assets written under this world's data directory, and
        // levelNames receives the names of their levels. The root is shared by the whole process,
        // so TearDown resets it for the tests that follow.
        Engine::Resources::SetAssetsRoot(SelfPlayingAssets(world.dataDir() / "assets", &levelNames));
        ASSERT_FALSE(levelNames.empty());
        Controllers::RegisterGameComponents();
        Views::RegisterHudComponents();
        Views::RegisterTutorialComponents();
        Views::RegisterEndLevelComponents();
        // The end-of-level panel waits for its claim button; the autoplay player presses it.
        CpiTemplate::Game::Scripts::AutoplayBot::RequestForRun(true);
        Engine::Random::InitState(7);
        // The action is stored and not run, which lets a test look at the state before the host is
        // ready and choose the moment to go on.
        GameHooks::SetDoAfterGmHostInitialized([this](GameHooks::Action a) { gmReady.push_back(std::move(a)); });
        GameHooks::SetStartProgress([this] { Mark("StartProgress"); });
        GameHooks::SetStopProgress([this](int status) { Mark("StopProgress:" + std::to_string(status)); });
        GameHooks::SetReportFirstLevelCompleted([this] { ++firstLevelReports; });
        started = InGameController::GameStarted.Subscribe([this] {
            Mark("GameStarted");
            turns.push_back({false, 0, PlayerData::PlayerLevel()});
        });
        ended = InGameController::GameEnded.Subscribe([this](bool won) {
            Mark(won ? "GameEnded:won" : "GameEnded:lost");
            if (!turns.empty()) turns.back().won = won;
        });
    }

    void TearDown() override { Engine::Resources::SetAssetsRoot({}); }

    // Called by the tests and not by SetUp, so that a test can first write stored stats or
    // register further components that the scene will use.
    void Load() {
        roots = Engine::SceneLoader::Load("Main");
        ASSERT_FALSE(roots.empty());
        panels = Nav::Panel();
        ASSERT_NE(panels, nullptr);
        panels->ActiveViewChanged.Subscribe([this](std::string ct) {
            // For any other panel the cast gives null and the reward stays as it was. The end
            // panel opens before GameEnded, so both write to the same last turn.
            if (auto p = std::dynamic_pointer_cast<Models::GameOverPanelParams>(panels->ActiveParams()))
                if (!turns.empty()) turns.back().reward = p->EarnedCoin;
            Mark("Open:" + ct);
        });
        panels->Closed.Subscribe([this](std::string ct) { Mark("Closed:" + ct); });
        auto* inGameView = dynamic_cast<Views::InGamePanel*>(panels->GetPanelView("InGamePanel"));
        ASSERT_TRUE(inGameView && inGameView->_levelText);
        // Records the level text once per opening of the in-game panel, so entry i belongs to turn
        // i.
        inGameView->Opening.Subscribe([this, inGameView] { inGameLabels.push_back(inGameView->_levelText->text()); });
    }

    // The only writer of both lists, which keeps them equally long: times[i] is the clock reading
    // for timeline[i].
    void Mark(const std::string& what) {
        timeline.push_back(what);
        times.push_back(world.clock().Seconds());
    }
    // Counts matches from zero: nth is lowered only on a matching entry, because the comparison is
    // evaluated first. With nth = 1 the first match is passed over and the second returned. The
    // result is -1 when there are not enough matches.
    double TimeOf(const std::string& what, int nth = 0) const {
        for (size_t i = 0; i < timeline.size(); ++i)
            if (timeline[i] == what && nth-- == 0) return times[i];
        return -1;
    }
    int Count(const std::string& what) const { return static_cast<int>(std::count(timeline.begin(), timeline.end(), what)); }

    // Declared first and so destroyed last, after the stored actions and lists below. Its step of
    // 0.02 s is the unit in which the panel changes are timed.
    Engine::Testing::TestWorld world{0.02};
    std::vector<std::string> levelNames;
    std::vector<Engine::GameObject*> roots;
    ZaltroNavigation::PanelManager* panels = nullptr;
    std::vector<GameHooks::Action> gmReady;
    std::vector<std::string> timeline;
    std::vector<double> times;
    std::vector<Turn> turns;
    std::vector<std::string> inGameLabels;
    int firstLevelReports = 0;
    Engine::EventToken started = 0, ended = 0;
};

} // namespace

TEST_F(GameLoopTest, TurnsLevelsInOrderAndKeepsTheScore) {
    Load();
    // Before the GM host is ready only the loading panel shows; the curtain is hidden.
    ASSERT_EQ(gmReady.size(), 1u);
    auto* game = GameController::Instance();
    ASSERT_NE(game, nullptr);
    world.RunFor(2);
    EXPECT_TRUE(panels->CompareActiveContentType("LoadingPanel"));
    EXPECT_FALSE(game->IsInitialized());
    EXPECT_EQ(InGameController::Instance()->CurrentLevel(), nullptr);
    EXPECT_FALSE(Helpers::CrossfadeBehaviour::Instance()->gameObject()->activeSelf());

    const double ready = world.clock().Seconds();
    gmReady.front()();
    EXPECT_TRUE(game->IsInitialized());
    EXPECT_TRUE(Helpers::CrossfadeBehaviour::Instance()->gameObject()->activeSelf());

    int levelInstancesSeen = 0;
    // The condition does two jobs: on every check it records the largest number of level objects
    // alive at once, and it stops at the seventh GameStarted. By then six turns are complete and a
    // seventh has just begun.
    world.RunUntil([&] {
        levelInstancesSeen = std::max<int>(levelInstancesSeen, static_cast<int>(Engine::FindObjectsOfType<LevelBehaviour>().size()));
        return turns.size() >= 7;
    }, 200);
    ASSERT_GE(turns.size(), 7u);

    // First turn, exactly in this order.
    std::vector<std::string> first(timeline.begin(), timeline.begin() + 10);
    // The first four entries start the level, the next four end it, and the last two return to
    // play. On the way back the in-game panel opens before the next GameStarted, the reverse of
    // the first turn, where the level starts first.
    EXPECT_EQ(first, (std::vector<std::string>{"Closed:LoadingPanel", "GameStarted", "StartProgress", "Open:InGamePanel",
                                               "Closed:InGamePanel", "Open:GameOverPanel",
                                               turns[0].won ? "GameEnded:won" : "GameEnded:lost",
                                               turns[0].won ? "StopProgress:1" : "StopProgress:0",
                                               "Closed:GameOverPanel", "Open:InGamePanel"}))
        << ::testing::PrintToString(timeline);
    // The level is built once the curtain covers the screen (0.4 s of fade).
    EXPECT_NEAR(TimeOf("GameStarted") - ready, 0.4, 0.03);
    // One physics step between the loading panel's close and the in-game panel's open.
    EXPECT_NEAR(TimeOf("Open:InGamePanel") - TimeOf("Closed:LoadingPanel"), 0.02, 1e-6);
    // The change to the end panel also takes one 0.02 s step between the close and the open.
    EXPECT_NEAR(TimeOf("Open:GameOverPanel") - TimeOf("Closed:InGamePanel"), 0.02, 1e-6);
    // The old level has to be gone before the next one is built, so two must never be found
    // together.
    EXPECT_LE(levelInstancesSeen, 1);

    // Score: the level moves on wins only, the reward is 100..199 and is credited.
    int wins = 0, losses = 0, coins = 0;
    for (size_t i = 0; i < turns.size(); ++i) {
        const Turn& t = turns[i];
        // A loss repeats the level. After a win, a loss and a win, the turns have started at
        // levels 1, 2 and 2, and the next starts at 3.
        EXPECT_EQ(t.levelAtStart, 1 + wins) << "turn " << i;
        EXPECT_EQ(inGameLabels[i], "LEVEL " + std::to_string(t.levelAtStart));
        // The last turn has only just started and has no reward or result yet, so it is left out
        // of the sums.
        if (i + 1 < turns.size()) {
            EXPECT_GE(t.reward, 100);
            EXPECT_LE(t.reward, 199);
            coins += t.reward;
            (t.won ? wins : losses)++;
        }
    }
    EXPECT_GT(wins, 0);
    EXPECT_GT(losses, 0) << "seed 7 is expected to lose a level";
    // Reported for the first win only, however many levels are won after it.
    EXPECT_EQ(firstLevelReports, 1);
    EXPECT_TRUE(PlayerData::FirstLevelCompleted());
    EXPECT_EQ(Count("StartProgress"), static_cast<int>(turns.size()));
    EXPECT_EQ(Count("StopProgress:1"), wins);
    EXPECT_EQ(Count("StopProgress:0"), losses);
    // The balance starts at zero here, so it must equal the sum of the rewards: nothing credited
    // twice and nothing lost.
    EXPECT_EQ(PlayerData::CurrencyAmount(), coins);

    // The coin bar settles on the balance and shows it.
    world.RunFor(1.2);
    auto* bar = Engine::FindObjectOfType<Views::CurrencyElement>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->currentCoin(), PlayerData::CurrencyAmount());

    // The level list cycles; the instance is named after its template.
    EXPECT_EQ(InGameController::Instance()->Levels(), levelNames);
    // Levels count from 1 and the list from 0, hence the minus one. With three names, level 4
    // gives (4 - 1) % 3 = 0, the first one again.
    const std::string expected = "Level_" + levelNames[(PlayerData::PlayerLevel() - 1) % levelNames.size()];
    ASSERT_NE(InGameController::Instance()->CurrentLevel(), nullptr);
    EXPECT_EQ(InGameController::Instance()->CurrentLevel()->gameObject()->Name(), expected);
}

TEST_F(GameLoopTest, SecondRunContinuesFromTheStoredStats) {
    // Written before Load, so the scene starts up with these values as if an earlier run had left
    // them.
    Engine::ProtectedPrefs::SetInt("PlayerLevel", 5);
    Engine::ProtectedPrefs::SetInt("CurrencyAmount", 12345);
    Load();
    gmReady.front()();
    // Both conditions are needed: on the first turn the level starts before the in-game panel
    // opens, and the label checked below is recorded at that opening.
    ASSERT_TRUE(world.RunUntil([&] { return !turns.empty() && panels->CompareActiveContentType("InGamePanel"); }, 5));
    EXPECT_EQ(turns[0].levelAtStart, 5);
    EXPECT_EQ(inGameLabels.back(), "LEVEL 5");
    EXPECT_EQ(InGameController::Instance()->CurrentLevel()->gameObject()->Name(),
              "Level_" + levelNames[(5 - 1) % levelNames.size()]);
    // One more frame lets the coin bar bring its text up to date before it is read.
    world.Step();
    auto* bar = Engine::FindObjectOfType<Views::CurrencyElement>();
    ASSERT_TRUE(bar && bar->_currencyText);
    EXPECT_EQ(bar->_currencyText->text(), "12.3K");
}

namespace {
// Adds nothing to PopupView; it lets the test put together a popup with a close button in code
// instead of depending on a shipped one.
struct ClosablePopup : ZaltroNavigation::PopupView {};
// One press of the Escape key as the window delivers it: down for a frame, then up.
void PressEscape(Engine::Testing::TestWorld& world) {
    Engine::Input::FeedKey(Engine::KeyCode::Escape, true);
    world.Step();
    // The key has to be seen going up, or a second call would continue the same press instead of
    // making a new one.
    Engine::Input::FeedKey(Engine::KeyCode::Escape, false);
    world.Step();
}
} // namespace

TEST_F(GameLoopTest, EscapeDuringPlayKeepsThePanelAndClosesAClosablePopupFirst) {
    ZaltroLog::ZalLog::DebugModeScope debug{true};
    Engine::LogCapture log;
    Load();
    gmReady.front()();
    ASSERT_TRUE(world.RunUntil([&] { return panels->CompareActiveContentType("InGamePanel"); }, 10));

    // The in-game panel has no back target here: the press changes nothing and says so once.
    PressEscape(world);
    world.RunFor(0.5);
    EXPECT_TRUE(panels->CompareActiveContentType("InGamePanel"));
    EXPECT_NE(panels->ActivePanelView(), nullptr);
    // One press lasts over two frames here, down and then up, and half a second follows. A single
    // log line shows that the key is handled once and not on each frame.
    EXPECT_EQ(log.Count("has no back target"), 1);
    EXPECT_EQ(Count("Closed:InGamePanel"), 0);

    // A closable popup over it: the press closes the popup, and the panel stays.
    auto* popups = Nav::Popup();
    ASSERT_NE(popups, nullptr);
    auto* holder = world.Create("ClosablePopup");
    // Kept inactive while it is put together, so the popup is not live before it has its close
    // button.
    holder->SetActive(false);
    auto* popup = holder->AddComponent<ClosablePopup>();
    popup->CloseButton = Engine::Ref<Engine::Button>(world.Create("Close", holder->transform())->AddComponent<Engine::Button>());
    // Opening goes by name, so the popup has to be registered under that name first.
    popups->AddDefinition("ClosablePopup", Engine::Ref<ZaltroNavigation::ContentBase>(popup));
    ASSERT_NE(popups->Open("ClosablePopup"), nullptr);
    world.RunFor(0.5);
    PressEscape(world);
    // Closing may take some frames, so the test waits for the active popup to clear instead of
    // checking right after the key press.
    EXPECT_TRUE(world.RunUntil([&] { return popups->ActiveView() == nullptr; }, 2));
    EXPECT_TRUE(panels->CompareActiveContentType("InGamePanel"));
    EXPECT_EQ(Count("Closed:InGamePanel"), 0);
}

TEST_F(GameLoopTest, PopupsAndOverlaysDimThroughTheSharedBackgroundOfTheFirstScene) {
    Game::ZaltroTemplates::RegisterTemplateComponents(); // the template screens, as the game's start-up does
    Load();
    gmReady.front()();
    ASSERT_TRUE(world.RunUntil([&] { return panels->CompareActiveContentType("InGamePanel"); }, 10));
    // Looks only among the scene's top-level objects and returns null when none has the name.
    auto root = [&](const char* name) -> Engine::Transform* {
        for (auto* r : roots)
            if (r->Name() == name) return r->transform();
        return nullptr;
    };
    Engine::Transform* navigation = root("Navigation");
    ASSERT_NE(navigation, nullptr);
    Engine::Transform* popupRoot = navigation->Find("Popups");
    Engine::Transform* overlayRoot = navigation->Find("Overlays");
    // Found under Popups, its place at the start. The object itself moves between the layers later
    // on, so this pointer stays good and its parent tells which layer is being dimmed.
    Engine::Transform* dimming = popupRoot ? popupRoot->Find("Dimming") : nullptr;
    ASSERT_TRUE(popupRoot && overlayRoot && dimming);
    Engine::Transform* coinBar = root("HudCanvas")->Find("CoinBar");
    ASSERT_NE(coinBar, nullptr);
    auto* popups = Nav::Popup();
    auto* overlays = Nav::Overlay();
    EXPECT_FALSE(dimming->gameObject()->activeSelf()) << "nothing to dim during play";

    // An overlay: the one background, behind the overlay in its layer; no template dims itself.
    ASSERT_NE(overlays->Open("NoInternetOverlay"), nullptr);
    world.RunFor(0.5);
    EXPECT_TRUE(dimming->gameObject()->activeSelf());
    EXPECT_EQ(dimming->parent(), overlayRoot);
    // The first sibling is drawn behind the others, so the background covers what lies below the
    // layer but not the overlay itself.
    EXPECT_EQ(dimming->GetSiblingIndex(), 0);
    for (auto* view : {static_cast<ZaltroNavigation::ContentBase*>(overlays->ActiveView())})
        for (auto* img : view->GetComponentsInChildren<Engine::Image>())
            EXPECT_FALSE(img->rectTransform()->anchorMin() == Engine::Vector2(0, 0) &&
                         img->rectTransform()->anchorMax() == Engine::Vector2(1, 1) && img->color().a > 0.5f &&
                         img->color().r < 0.05f)
                << img->gameObject()->Name() << " is a baked full-screen dark image";

    // A popup opening under the overlay stays dimmed when the overlay goes.
    ASSERT_NE(popups->Open("UpdateRequiredPopup"), nullptr);
    world.RunFor(0.5);
    EXPECT_EQ(dimming->parent(), overlayRoot) << "the background stays with the overlay";
    // With the overlay gone, the background has to move to the popup's layer and stay active.
    // Switching it off with the overlay would leave the popup undimmed.
    overlays->Close();
    world.RunFor(0.5);
    EXPECT_TRUE(dimming->gameObject()->activeSelf());
    EXPECT_EQ(dimming->parent(), popupRoot);
    EXPECT_EQ(dimming->GetSiblingIndex(), 0);
    popups->Close();
    EXPECT_TRUE(world.RunUntil([&] { return !dimming->gameObject()->activeSelf(); }, 3)) << "the last popup gone";

    // The coin bar is lifted above the dimming while the ads-not-ready overlay shows, then put back.
    Engine::Transform* hud = coinBar->parent();
    ASSERT_NE(overlays->Open("AdsNotReadyOverlay"), nullptr);
    world.RunFor(0.5);
    // Being a child of the background, the bar is drawn over it and stays bright while the rest of
    // the HUD is dimmed.
    EXPECT_EQ(coinBar->parent(), dimming);
    overlays->Close();
    world.RunFor(0.5);
    EXPECT_EQ(coinBar->parent(), hud);
    // The place among the siblings is restored along with the parent; otherwise the bar could end
    // up drawn in front of other HUD elements.
    EXPECT_EQ(coinBar->GetSiblingIndex(), 0);
    EXPECT_FALSE(dimming->gameObject()->activeSelf());
}
