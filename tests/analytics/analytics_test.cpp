// The analytics relay: life-cycle events per install, design-event ids, and events held until the
// GM client has a player id, against the reference GM service on loopback.
#include "AnalyticsFixture.h"

#include "analytics/ZalAnalyticsConnectors.h"
#include "analytics/ZalAnalyticsController.h"
#include "gm/ZalGmControllerBase.h"
#include "platform/sdk/GameAnalytics.h"

using namespace ZaltroAnalytics;
using AnalyticsTesting::DeviceFixture;

namespace {

ZalAnalyticsController* CreateController() {
    return Engine::CreateGameObject("Analytics")->AddComponent<ZalAnalyticsController>();
}

class AnalyticsTest : public DeviceFixture {
protected:
    void SetUp() override { StartServer(); }
    bool RunUntilGmReady() {
        return world->RunUntil([] { return ZaltroGM::ZalGm::IsInitialized() && Engine::GameAnalytics::IsInitialized(); }, 10);
    }
};

} // namespace

TEST_F(AnalyticsTest, FirstOpenAndFirstLevelCompletedAreSentOncePerInstall) {
    StartApp();
    CreateController();
    CreateHost();
    ASSERT_TRUE(RunUntilGmReady());
    ZalAnalyticsController::ReportFirstLevelCompleted();
    ZalAnalyticsController::ReportFirstLevelCompleted();
    world->Step();
    EXPECT_EQ(DesignEvents(), (std::vector<std::string>{"FirstOpen", "FirstLevelCompleted"}));
    EXPECT_EQ(EngineEvents(), (std::vector<std::string>{"FirstOpen", "FirstLevelCompleted"}));
    // The SDK had the player id as its user id before the first design event.
    auto calls = FileCalls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].call, "CustomEvent"); // the engine service does not wait for the GM client
    auto ga = Engine::SdkCallLog::CallsOf("GameAnalytics");
    ASSERT_EQ(ga.size(), 4u);
    EXPECT_EQ(ga[0].call, "SetCustomId");
    EXPECT_EQ(ga[0].args["customId"], std::to_string(ZaltroGM::ZalGm::PlayerId));
    EXPECT_EQ(ga[1].call, "Initialize");
    EXPECT_TRUE(ga[2].args["initialized"].get<bool>());
    EXPECT_EQ(Engine::PlayerPrefs::GetInt("gmFirstLevelCompleted"), 1);

    // The second run of the same install sends neither.
    StartApp();
    CreateController();
    CreateHost();
    ASSERT_TRUE(RunUntilGmReady());
    ZalAnalyticsController::ReportFirstLevelCompleted();
    world->Step(5);
    EXPECT_EQ(DesignEvents(), (std::vector<std::string>{"FirstOpen", "FirstLevelCompleted"}));
    EXPECT_EQ(EngineEvents(), (std::vector<std::string>{"FirstOpen", "FirstLevelCompleted"}));
}

TEST_F(AnalyticsTest, AnEarlierBuildsFacebookKeyMeansTheFirstLevelWasReported) {
    StartApp();
    Engine::PlayerPrefs::SetInt("facebookFirstLevelCompleted", 1);
    CreateController();
    CreateHost();
    ASSERT_TRUE(RunUntilGmReady());
    ZalAnalyticsController::ReportFirstLevelCompleted();
    world->Step();
    EXPECT_EQ(DesignEvents(), (std::vector<std::string>{"FirstOpen"}));
    EXPECT_EQ(Engine::PlayerPrefs::GetInt("gmFirstLevelCompleted"), 1);
    EXPECT_TRUE(logs->Contains("Replacing facebook level completed key."));
}

TEST_F(AnalyticsTest, EventsWaitForTheHandshakeWhileOfflineAndFollowInOrder) {
    StartApp(/*online=*/false);
    CreateController();
    CreateHost();
    world->RunFor(3);
    EXPECT_EQ(ZaltroGM::ZalGm::Status(), ZaltroGM::ZalGm::InitializationStatus::WaitingToConnectInternet);
    ZalAnalyticsController::Report("A");
    ZalAnalyticsController::Report("B", 5.0f, Params({{"k", 1}}));
    world->Step();
    EXPECT_TRUE(DesignEvents().empty());
    EXPECT_EQ(EngineEvents(), (std::vector<std::string>{"A", "B"})); // no GM wait there

    SetOnline(true);
    ASSERT_TRUE(RunUntilGmReady());
    world->Step();
    EXPECT_EQ(DesignEvents(), (std::vector<std::string>{"FirstOpen", "A", "B:k_1"}));
    for (auto& c : Engine::SdkCallLog::CallsOf("GameAnalytics", "NewDesignEvent"))
        EXPECT_TRUE(c.args["initialized"].get<bool>()) << c.args.dump();
}

TEST_F(AnalyticsTest, EventsReportedBeforeTheControllerStartsReachNoService) {
    StartApp();
    ZalAnalyticsController::Report("TooEarly");
    CreateController();
    ZalAnalyticsController::Report("Listened");
    world->Step();
    EXPECT_EQ(EngineEvents(), (std::vector<std::string>{"Listened"}));
}

TEST(AnalyticsMappingTest, DesignEventIdsCarryTheFirstFourParameters) {
    Engine::Testing::TestWorld world;
    ZaltroLog::ZalLog::DebugModeScope debug(true);
    Engine::LogCapture log;
    using Engine::Json;
    struct Case {
        const char* name;
        AnalyticsParameters params;
        const char* expected;
    };
    const Case cases[] = {
        {"absent", nullptr, "E"},
        {"empty", Json::object(), "E"},
        {"one", Params({{"k", "v"}}), "E:k_v"},
        {"absent value", Params({{"k", nullptr}, {"n", 33}}), "E:k_:n_33"},
        {"kinds", Params({{"b", true}, {"f", 0.5}, {"i", -7}, {"s", "x y"}}), "E:b_True:f_0.5:i_-7:s_x y"},
        {"six", Params({{"AbTestId", 12}, {"AbTestGroup", 2}, {"Result", "Allow"}, {"AtStart", "True"},
                        {"IsInitial", "False"}, {"Count", 1}}),
         "E:AbTestId_12:AbTestGroup_2:Result_Allow:AtStart_True"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZalGameAnalyticsConnector::MapDictionaryToHierarchyString("E", c.params), c.expected) << c.name;
    EXPECT_EQ(log.Count("You have tried to send an event with empty parameters dictionary in E event."), 1);
}

TEST_F(AnalyticsTest, SixParametersMapFourIntoTheDesignEventAndAllSixIntoTheEngineEvent) {
    StartApp();
    CreateController();
    CreateHost();
    ASSERT_TRUE(RunUntilGmReady());
    auto six = Params({{"AbTestId", 12}, {"AbTestGroup", 2}, {"Result", "Allow"}, {"AtStart", "True"},
                       {"IsInitial", "False"}, {"Count", 1}});
    ZalAnalyticsController::Report("ATTCustomOverlay", std::nullopt, six);
    world->Step();
    auto design = Engine::SdkCallLog::CallsOf("GameAnalytics", "NewDesignEvent");
    ASSERT_FALSE(design.empty());
    EXPECT_EQ(design.back().args["eventName"], "ATTCustomOverlay:AbTestId_12:AbTestGroup_2:Result_Allow:AtStart_True");
    auto custom = Engine::SdkCallLog::CallsOf("EngineAnalytics", "CustomEvent");
    ASSERT_FALSE(custom.empty());
    EXPECT_EQ(custom.back().args["parameters"].dump(), six.dump());
}

TEST_F(AnalyticsTest, EventsHeldWhenTheAppQuitsAreSentOnceInALaterRun) {
    // First run: offline the whole time, two events held; the app quits.
    StartApp(/*online=*/false);
    CreateController();
    CreateHost();
    world->RunFor(2);
    ZalAnalyticsController::Report("A");
    ZalAnalyticsController::Report("B", std::nullopt, Params({{"k", 1}}));
    world->RunFor(1);
    world->runtime().SendQuit();
    EXPECT_TRUE(DesignEvents().empty());
    EXPECT_TRUE(Engine::PlayerPrefs::HasKey("gmHeldAnalyticsEvents"));

    // Second run, still offline for a while: a third event joins the queue behind them.
    StartApp(/*online=*/false);
    CreateController();
    CreateHost();
    world->RunFor(2);
    ZalAnalyticsController::Report("C");
    EXPECT_TRUE(DesignEvents().empty());
    // The service answers: the earlier run's events first, then this run's, each once; the
    // install's first open, never reported while the first run waited, comes with them.
    SetOnline(true);
    ASSERT_TRUE(RunUntilGmReady());
    world->Step(3);
    EXPECT_EQ(DesignEvents(), (std::vector<std::string>{"A", "B:k_1", "FirstOpen", "C"}));
    EXPECT_FALSE(Engine::PlayerPrefs::HasKey("gmHeldAnalyticsEvents")) << "nothing is left to send";

    // A third run online sends none of them again; a new event goes out at once.
    StartApp();
    CreateController();
    CreateHost();
    ASSERT_TRUE(RunUntilGmReady());
    ZalAnalyticsController::Report("D");
    world->Step(3);
    EXPECT_EQ(DesignEvents(), (std::vector<std::string>{"A", "B:k_1", "FirstOpen", "C", "D"}));
}
