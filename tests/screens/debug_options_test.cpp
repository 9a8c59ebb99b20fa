// The debug options: their layout in the debug panel, what each reads and writes, and the actions
// against the reference GM service on loopback.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "analytics/ZalAnalyticsController.h"
#include "game/GameComponents.h"
#include "game/GameHooks.h"
#include "game/InGameController.h"
#include "game/LevelBehaviour.h"
#include "game/PlayerData.h"
#include "game/PlayerStats.h"
#include "game/autoplay/AutoplayBot.h"
#include "gm/ZalGm.h"
#include "gm/ZalGmConfig.h"
#include "gm/ZalGmController.h"
#include "gm/ZalGmControllerBase.h"
#include "navigation/Nav.h"
#include "navigation/PanelManager.h"
#include "platform/app/Application.h"
#include "platform/core/Debug.h"
#include "platform/debugpanel/DebugPanel.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/prefs/ProtectedPrefs.h"
#include "platform/resources/Resources.h"
#include "platform/ui/Text.h"
#include "screens/hud/HudComponents.h"
#include "screens/hud/InGamePanel.h"
#include "screens/tutorials/TutorialComponents.h"
#include "screens/debug/DebugOptions.h"
#include "screens/gameover/EndLevelComponents.h"
#include "screens/template/TemplateComponents.h"
#include "support/GmServiceFixture.h"
#include "support/TestWorld.h"
#include "util/ZalLog.h"

using Game::Scripts::Helpers::DebugOptions;
using Game::Scripts::Models::PlayerData;
using Plugins::KelStats::PlayerStats;

namespace {

// Sets up the preference stores, the player stats and the debug options for each test, with a GM
// service that runs only if StartGm is called. Tests reach the options through the panel by label,
// as the panel does, and then check the effect in the place that owns the value.
class DebugOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both stores live in the test world's own data directory, so wiping them in a test
        // touches nothing else.
        ASSERT_TRUE(Engine::PlayerPrefs::Open(world.dataDir()));
        ASSERT_TRUE(Engine::ProtectedPrefs::Open(world.dataDir()));
        Engine::Application::SetReachabilityOverride(Engine::NetworkReachability::ReachableViaLocalAreaNetwork);
        PlayerStats::Initialize(PlayerData::Stats());
        DebugOptions::OnStartup();
    }
    // Brings the GM client up against the loopback service and steps the world until it is
    // initialised, for at most 10 s. The service has to be up for that even in the failure case,
    // so serverUp = false stops it only afterwards.
    void StartGm(bool serverUp = true) {
        // A fatal assertion only leaves the function it stands in; the wrapper makes a failure
        // inside Start end this function too.
        ASSERT_NO_FATAL_FAILURE(server.Start());
        ZaltroGM::ZalGmHostSettings s;
        s.gameId = 1001;
        s.secretKey = "test-secret";
        s.baseUrl = server->BaseUrl();
        ZaltroGames::ZalGmController::CreateHost(s);
        ASSERT_TRUE(world.RunUntil([] { return ZaltroGM::ZalGm::IsInitialized(); }, 10));
        if (!serverUp) server->Stop();
    }
    static const Engine::DebugOption& Option(const std::string& label) {
        const Engine::DebugOption* o = Engine::DebugPanel::FindOption(label);
        // Throws because Google Test's fatal assertions can't be used in a function that returns a
        // value. An unknown label thus fails the test with its name instead of dereferencing null.
        if (!o) throw std::runtime_error("no option " + label);
        return *o;
    }

    ZaltroLog::ZalLog::DebugModeScope debugLog{true};
    Engine::Testing::TestWorld world{0.02};
    Engine::LogCapture logs;
    // Uses world.dataDir(), so it must stay declared after world: members are initialised in the
    // order of declaration.
    Engine::Testing::GmServiceFixture server{world.dataDir() / "gm.sqlite"};
};

} // namespace

TEST_F(DebugOptionsTest, EveryOptionHasItsGroupLabelAndOrder) {
    using K = Engine::DebugOption::Kind;
    // readOnly means nothing for actions; the loop below skips it for them, and the true in those
    // rows is only a filler.
    struct Row { const char* category; const char* label; K kind; bool readOnly; };
    // In the panel's order: groups as first met, then by sort within a group.
    const Row expected[] = {
        {"Device Options", "ClearPlayerPrefs", K::Action, true},
        {"GamePlay", "PlayerId", K::Text, true},
        {"GamePlay", "ConnectedServer", K::Text, true},
        {"GamePlay", "Level", K::Int, false},
        {"AbTest", "ABTestId", K::Int, false},
        {"AbTest", "ABTestGroup", K::Int, false},
        {"AbTest", "Update AbTest", K::Action, true},
        {"AbTest", "Clear AbTest", K::Action, true},
        {"AnalyticsTest", "SendStringAndIntParameter", K::Action, true},
        {"AnalyticsTest", "SendOnlyStringParameter", K::Action, true},
        {"Leaderboard", "LeagueData", K::Text, true},
        {"Leaderboard", "League", K::Int, false},
        {"Leaderboard", "PositionInTheLeague", K::Int, false},
        {"Project Settings", "ForceCustomBuildNumberUsage", K::Bool, false},
        {"Project Settings", "CustomBuildNumber", K::Float, false},
    };
    size_t shown = 0;
    for (const auto& section : Engine::DebugPanel::Sections()) shown += section.options.size();
    // Must be fatal: the loop below indexes expected by a running counter and would read past the
    // end if the panel showed more options.
    ASSERT_EQ(shown, std::size(expected));
    // Counts on across sections and is not reset, since the table is one flat list in panel order.
    size_t i = 0;
    for (const auto& section : Engine::DebugPanel::Sections())
        for (const auto* o : section.options) {
            SCOPED_TRACE(expected[i].label);
            EXPECT_EQ(section.category, expected[i].category);
            EXPECT_EQ(o->label, expected[i].label);
            EXPECT_EQ(o->kind, expected[i].kind);
            if (o->kind != K::Action) {
                EXPECT_EQ(o->readOnly(), expected[i].readOnly);
            }
            ++i;
        }
    // The sort value is not the position within the group: ABTestId comes first in AbTest with 4,
    // and Clear AbTest comes fourth with 7.
    EXPECT_EQ(Option("ABTestId").attributes.sort, 4);
    EXPECT_EQ(Option("Clear AbTest").attributes.sort, 7);
}

TEST_F(DebugOptionsTest, PlayerValuesAreReadAndWrittenThroughThePlayerData) {
    // read goes to PlayerData directly, so a value written through the option is checked at its
    // owner and then once more through the option's own getter.
    struct Case { const char* label; std::function<int()> read; };
    const Case cases[] = {
        {"Level", [] { return PlayerData::PlayerLevel(); }},
        {"League", [] { return PlayerData::LeaderboardLeagueIndex(); }},
        {"PositionInTheLeague", [] { return PlayerData::LeaderboardPosition(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Option(c.label).SetNumber(7);
        EXPECT_EQ(c.read(), 7);
        EXPECT_EQ(Option(c.label).getInt(), 7);
    }
    // The written level is what the next level load reads, also after a restart.
    PlayerStats::SaveDirtyStats();
    EXPECT_EQ(Engine::ProtectedPrefs::GetInt("PlayerLevel"), 7);

    Option("ForceCustomBuildNumberUsage").setBool(true);
    Option("CustomBuildNumber").setFloat(12.5f);
    EXPECT_TRUE(ZaltroGM::ZalGmControllerBase::IsCustomBuildNumberUsageForced());
    // These two settings go to the plain preferences and are there without a save. The flag is
    // stored as an integer, so true reads back as 1.
    EXPECT_EQ(Engine::PlayerPrefs::GetInt("IsCustomBuildNumberUsageForced"), 1);
    EXPECT_FLOAT_EQ(Engine::PlayerPrefs::GetFloat("CustomBuildNumber"), 12.5f);
}

TEST_F(DebugOptionsTest, PlayerIdAndServerComeFromTheGmClient) {
    // Before the client exists the option has to give a placeholder text, as the panel can be
    // opened that early.
    EXPECT_EQ(Option("PlayerId").getText(), "Not Initialized yet.");
    StartGm();
    EXPECT_EQ(Option("PlayerId").getText(), std::to_string(ZaltroGM::ZalGm::PlayerId));
    EXPECT_EQ(Option("ConnectedServer").getText(), "GM : " + server->BaseUrl());
    EXPECT_EQ(Option("ABTestId").getInt(), 12);
    Option("ABTestGroup").setInt(3);
    // The option writes into the client's live configuration, which is the object read here.
    EXPECT_EQ(ZaltroGM::ZalGm::Config()->AbTestGroup, 3);
}

TEST_F(DebugOptionsTest, UpdateAbTestTakenByTheServerWipesTheDeviceAndQuits) {
    StartGm();
    // An unrelated key whose only purpose is to show later whether the store was wiped.
    Engine::PlayerPrefs::SetInt("marker", 1);
    Option("ABTestId").setInt(12);
    Option("ABTestGroup").setInt(2);
    Option("Update AbTest").action();
    // The action only sends the request; wipe and quit follow when the answer arrives, so the
    // world has to be stepped. By the time the quit is requested the marker must already be gone.
    ASSERT_TRUE(world.RunUntil([this] { return world.runtime().quitRequested(); }, 5));
    EXPECT_FALSE(Engine::PlayerPrefs::HasKey("marker"));
}

TEST_F(DebugOptionsTest, UpdateAbTestThatFailsLeavesTheDeviceAndTheAppAlone) {
    StartGm(/*serverUp=*/false);
    Engine::PlayerPrefs::SetInt("marker", 1);
    // Clearing reports its failure with the same "update" message as Update AbTest.
    Option("Clear AbTest").action();
    ASSERT_TRUE(world.RunUntil([this] { return logs.Contains("AB Test update FAILED!"); }, 15));
    // One more frame after the failure is logged, so that a quit or wipe triggered right after it
    // would still be caught.
    world.Step();
    EXPECT_TRUE(Engine::PlayerPrefs::HasKey("marker"));
    EXPECT_FALSE(world.runtime().quitRequested());
}

TEST_F(DebugOptionsTest, ClearPlayerPrefsLeavesNothingForTheQuitPathToWriteBack) {
    Engine::PlayerPrefs::SetString("gmDeviceId", "abc");
    // Lives in the protected store, while the device id above is in the plain one, so the test
    // covers both.
    PlayerData::SetCurrencyAmount(500); // dirty, not yet written
    Option("ClearPlayerPrefs").action();
    EXPECT_TRUE(world.runtime().quitRequested());
    // This is the critical step: if the clear left the amount marked as dirty, the flush would
    // write 500 back into the emptied store.
    world.runtime().SendQuit(); // the normal quit path flushes dirty stats
    EXPECT_TRUE(Engine::PlayerPrefs::Entries().empty());
    EXPECT_FALSE(Engine::ProtectedPrefs::HasKey("CurrencyAmount"));
}

TEST_F(DebugOptionsTest, TestEventsCarryTheirParametersInOrder) {
    std::vector<std::string> sent;
    ZaltroAnalytics::ZalAnalyticsController::ReportSent.Subscribe(
        [&](std::string name, std::optional<float> value, ZaltroAnalytics::AnalyticsParameters p) {
            // Puts name, a " value" mark if a number came along, and the parameters as JSON into
            // one string. The expected strings lack the mark, so both events must be sent without
            // a value.
            sent.push_back(name + (value ? " value" : "") + " " + p.dump());
        });
    Option("SendStringAndIntParameter").action();
    Option("SendOnlyStringParameter").action();
    EXPECT_EQ(sent, (std::vector<std::string>{R"(Test Event 1 {"TestKey1":"TestValue1","TestKey2":33})",
                                              R"(Test Event 2 {"TestKey1":"TestValue1","TestKey2":"TestValue2"})"}));
}

TEST_F(DebugOptionsTest, LeagueDataListsTheLeaguesOfTheEndOfLevelTable) {
    // The table belongs to the end-of-level panel, so the option has to cope with a missing panel
    // manager and, further down, with a manager that doesn't have that panel yet.
    EXPECT_EQ(Option("LeagueData").getText(), "") << "no panel manager";
    // Components in a template are created by type name, so their types must be registered before
    // the definition is added.
    Game::ZaltroTemplates::RegisterTemplateComponents();
    Game::Scripts::Views::RegisterEndLevelComponents();
    auto* panels = world.Create("Panels")->AddComponent<ZaltroNavigation::PanelManager>();
    EXPECT_EQ(Option("LeagueData").getText(), "") << "no end-of-level panel yet";
    ASSERT_NE(panels->AddDefinitionFromTemplate("GameOverPanel", "Ui/GameOverPanel"), nullptr);
    std::string text = Option("LeagueData").getText();
    // rfind with position 0 can only match at the start, which makes this a "begins with" check.
    // Just the labels are compared, so the league data can change without breaking the test.
    EXPECT_EQ(text.rfind("\nLeague Name: ", 0), 0u) << text;
    EXPECT_NE(text.find("\nTotal Competitors: "), std::string::npos);
    EXPECT_NE(text.find("\nMin Progress: "), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
}

// The shipped first scene: a level written in the panel mid-level leaves that level alone and is
// the one the next level load builds and the in-game panel shows.
TEST(DebugOptionsGameTest, ALevelWrittenInThePanelIsTheNextLevelLoaded) {
    using Game::Scripts::Controllers::GameHooks;
    using Game::Scripts::Controllers::InGameController;
    ZaltroLog::ZalLog::DebugModeScope debugLog{true};
    Engine::Testing::TestWorld world{0.02};
    ASSERT_TRUE(Engine::ProtectedPrefs::Open(world.dataDir()));
    ASSERT_TRUE(Engine::PlayerPrefs::Open(world.dataDir()));
    Game::Scripts::Controllers::RegisterGameComponents();
    Game::Scripts::Views::RegisterHudComponents();
    Game::Scripts::Views::RegisterTutorialComponents();
    Game::Scripts::Views::RegisterEndLevelComponents();
    Game::ZaltroTemplates::RegisterTemplateComponents();
    // Runs the action at once instead of waiting for a GM host, as this test starts none.
    GameHooks::SetDoAfterGmHostInitialized([](GameHooks::Action a) { a(); });
    // The end-of-level panel waits for its claim button; the autoplay player presses it.
    CpiTemplate::Game::Scripts::AutoplayBot::RequestForRun(true);
    std::vector<std::string> labels;
    std::vector<bool> results;
    InGameController::GameEnded.Subscribe([&](bool won) { results.push_back(won); });
    ASSERT_FALSE(Engine::SceneLoader::Load("Main").empty());
    DebugOptions::OnStartup();
    auto* panel = dynamic_cast<Game::Scripts::Views::InGamePanel*>(ZaltroNavigation::Nav::Panel()->GetPanelView("InGamePanel"));
    ASSERT_TRUE(panel && panel->_levelText);
    // Records the label each time the panel opens. The subscription is made before the first frame
    // is stepped, so labels[0] belongs to the first level and labels[1] to the one loaded next.
    panel->Opening.Subscribe([&] { labels.push_back(panel->_levelText->text()); });

    auto* inGame = InGameController::Instance();
    ASSERT_TRUE(world.RunUntil([&] { return inGame->CurrentLevel() && !labels.empty(); }, 10));
    EXPECT_EQ(inGame->CurrentLevel()->gameObject()->Name(), "Level_1");
    // Changes only the stored level; the five frames after it give a wrong immediate reload time
    // to show.
    Engine::DebugPanel::FindOption("Level")->SetNumber(5);
    world.Step(5);
    EXPECT_EQ(inGame->CurrentLevel()->gameObject()->Name(), "Level_1") << "the level being played stays";

    inGame->CurrentLevel()->Complete(/*won=*/false, 0.5f); // a lost level is replayed at the stored level
    // The long limit leaves room for the end-of-level panel, which stays until the autoplay player
    // has pressed its button.
    ASSERT_TRUE(world.RunUntil([&] { return labels.size() >= 2; }, 60));
    ASSERT_EQ(results, std::vector<bool>{false});
    // 5 and not 6: a lost level does not advance the stored number.
    EXPECT_EQ(labels[1], "LEVEL 5");
    const auto& names = inGame->Levels();
    ASSERT_FALSE(names.empty());
    // Levels count from 1 and the list from 0, and numbers beyond the end wrap round. With three
    // names, level 5 would give (5 - 1) % 3 = 1, the second name. The check above keeps the
    // divisor from being zero.
    EXPECT_EQ(inGame->CurrentLevel()->gameObject()->Name(), "Level_" + names[(5 - 1) % names.size()]);
}
