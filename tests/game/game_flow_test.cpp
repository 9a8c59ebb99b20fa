// The game flow on the manual clock: start-up, level choice, level end, the fade curtain and the
// confetti, with the real stat store on SQLite and the real panel manager.
#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "game/ConfettiBehaviour.h"
#include "game/CrossfadeBehaviour.h"
#include "game/GameComponents.h"
#include "game/GameController.h"
#include "game/GameHooks.h"
#include "game/GameOverPanelParams.h"
#include "game/InGameController.h"
#include "game/LevelBehaviour.h"
#include "game/PlayerData.h"
#include "navigation/Nav.h"
#include "navigation/PanelManager.h"
#include "platform/input/Input.h"
#include "platform/prefs/ProtectedPrefs.h"
#include "platform/render/Effects.h"
#include "platform/resources/Resources.h"
#include "platform/tween/Tween.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "support/TestWorld.h"

using namespace Game::Scripts;
using Controllers::GameController;
using Controllers::GameHooks;
using Controllers::InGameController;
using Controllers::LevelBehaviour;
using Helpers::ConfettiBehaviour;
using Helpers::CrossfadeBehaviour;
using Models::PlayerData;
using ZaltroNavigation::PanelView;

namespace {

// A panel that shows nothing; the end-of-level one hands its parameters to the test.
struct PlainPanel : PanelView {};
// The cast yields null for parameters of another type, so a non-null last means end-of-level
// parameters have arrived. EndLevel waits on that, and the tests call OnCompleted on it to finish
// the turn.
struct EndPanel : PanelView {
    std::shared_ptr<Models::GameOverPanelParams> last;
    void Open(std::shared_ptr<ZaltroNavigation::Models::PanelParams> p) override {
        // Must come before the move below, which may leave p empty.
        last = std::dynamic_pointer_cast<Models::GameOverPanelParams>(p);
        PanelView::Open(std::move(p));
    }
};

// A scene like the game's: panel manager with the three panels, curtain, controllers; levels are
// templates written into a scratch assets folder.
class GameFlowTest : public ::testing::Test {
protected:
    // Builds no scene: a test calls BuildScene itself, so it can pick the fade times or, as the
    // kill test does, build in a child process.
    void SetUp() override {
        ASSERT_TRUE(Engine::ProtectedPrefs::Open(world.dataDir()));
        Controllers::RegisterGameComponents();
        assets = world.dataDir() / "assets";
        std::filesystem::create_directories(assets / "levels");
        for (const char* name : {"A", "B", "C"})
            std::ofstream(assets / "levels" / (std::string("Level_") + name + ".json"))
                << R"({ "name": "Level_)" << name << R"(", "components": [ { "type": "LevelBehaviour" } ] })";
        Engine::Resources::SetAssetsRoot(assets);
        // Keeps the start-up action instead of running it, so the game waits until the test calls
        // gmReady().
        GameHooks::SetDoAfterGmHostInitialized([this](GameHooks::Action a) { gmReady = std::move(a); });
        GameHooks::SetStopProgress([this](int s) { stopStatuses.push_back(s); });
        GameHooks::SetStartProgress([this] { ++startProgress; });
        GameHooks::SetReportFirstLevelCompleted([this] { ++firstLevelReports; });
        GameHooks::SetStopActiveTutorial([this] { ++tutorialStops; });
    }
    // The assets root is set without an object and would outlive this fixture, so it is put back
    // for later tests.
    void TearDown() override { Engine::Resources::SetAssetsRoot({}); }

    // The panel manager has to exist before Define registers with it, and the game controller
    // comes last, when panels, curtain and level list are in place. The hook that fills gmReady is
    // called in here, so gmReady() can follow without a step.
    void BuildScene(float fadeIn = 0.4f, float fadeOut = 0.4f) {
        auto* nav = world.Create("Navigation");
        panels = nav->AddComponent<ZaltroNavigation::PanelManager>();
        Define<PlainPanel>("LoadingPanel");
        Define<PlainPanel>("InGamePanel");
        endPanel = Define<EndPanel>("GameOverPanel");
        auto* canvas = world.Create("Canvas");
        canvas->AddComponent<Engine::Canvas>();
        auto* curtainGo = world.Create("Curtain", canvas->transform());
        curtainGo->AddComponent<Engine::Image>()->SetColor(Engine::Color(0, 0, 0, 1));
        curtain = curtainGo->AddComponent<CrossfadeBehaviour>();
        curtain->CrossfadeIn = fadeIn;
        curtain->CrossfadeOut = fadeOut;
        auto* inGameGo = world.Create("InGameController");
        // Held inactive until SetLevels has run, so the controller has its list when it first
        // becomes active.
        inGameGo->SetActive(false);
        inGame = inGameGo->AddComponent<InGameController>();
        inGame->SetLevels({"A", "B", "C"});
        inGameGo->SetActive(true);
        game = world.Create("GameController")->AddComponent<GameController>();
    }
    // Needs panels to be set. The object is switched off before the component is added, so a panel
    // does not show merely because it was defined.
    template <class V> V* Define(const std::string& ct) {
        auto* go = world.Create(ct);
        go->SetActive(false);
        auto* v = go->AddComponent<V>();
        panels->AddDefinition(ct, Engine::Ref<ZaltroNavigation::ContentBase>(v));
        return v;
    }
    // Runs until the level is played and its end routine has opened the end-of-level panel.
    void EndLevel(bool won, float delay = 0.5f) {
        // Waits for the panel as well as the level, since the level starts before its panel opens.
        // After OnCompleted no panel is active, so the turn that has just ended cannot satisfy
        // this.
        ASSERT_TRUE(world.RunUntil([&] { return inGame->CurrentLevel() && panels->CompareActiveContentType("InGamePanel"); }, 5));
        // Drops the parameters of the previous level, which would otherwise end the second wait at
        // once.
        endPanel->last.reset();
        inGame->CurrentLevel()->Complete(won, delay);
        ASSERT_TRUE(world.RunUntil([&] { return endPanel->last != nullptr; }, 5));
    }

    Engine::Testing::TestWorld world{0.02};
    std::filesystem::path assets;
    ZaltroNavigation::PanelManager* panels = nullptr;
    EndPanel* endPanel = nullptr;
    CrossfadeBehaviour* curtain = nullptr;
    InGameController* inGame = nullptr;
    GameController* game = nullptr;
    GameHooks::Action gmReady;
    std::vector<int> stopStatuses;
    int startProgress = 0, firstLevelReports = 0, tutorialStops = 0;
};

} // namespace

TEST_F(GameFlowTest, StartUpWaitsForTheGmHostWithTheLoadingPanelOpen) {
    BuildScene();
    // Every stat exists on disk from the first run on, with its default.
    for (const char* key : {"CurrencyAmount", "PlayerLevel", "FirstLevelCompleted", "Vibration",
                            "LeaderboardLeagueTypeIndex", "LeaderboardPosition"})
        EXPECT_TRUE(Engine::ProtectedPrefs::HasKey(key)) << key;
    EXPECT_EQ(Engine::ProtectedPrefs::GetInt("PlayerLevel"), 1);
    EXPECT_FALSE(Engine::Input::multiTouchEnabled());
    EXPECT_TRUE(panels->CompareActiveContentType("LoadingPanel"));
    world.RunFor(3);
    EXPECT_EQ(inGame->CurrentLevel(), nullptr);
    EXPECT_FALSE(game->IsInitialized());

    std::vector<bool> raised;
    Engine::EventToken t = GameController::Initialized.Subscribe([&](bool v) { raised.push_back(v); });
    int deferred = 0;
    // Queued, as the game is not initialized yet; gmReady() runs it. With the later call that runs
    // at once, the count comes to 2.
    game->DoAfterInitialized([&] { ++deferred; });
    ASSERT_TRUE(gmReady);
    gmReady();
    game->SetIsInitialized(true); // again: nothing is raised
    game->DoAfterInitialized([&] { ++deferred; }); // already initialized: runs now
    EXPECT_EQ(raised, std::vector<bool>{true});
    EXPECT_EQ(deferred, 2);
    GameController::Initialized.Unsubscribe(t);
    ASSERT_TRUE(world.RunUntil([&] { return inGame->CurrentLevel() != nullptr; }, 2));
    EXPECT_EQ(startProgress, 1);
}

// The expected names follow (level - 1) % 3: level 4 gives 0, Level_A, and level 8 gives 1,
// Level_B. INT_MAX gives 2147483646 % 3 = 0 and would expose arithmetic that adds to the level and
// overflows.
TEST_F(GameFlowTest, LevelChoiceCyclesThroughTheList) {
    BuildScene();
    struct Case { int playerLevel; const char* level; };
    // Level 0 (stored by an older version, loaded unclamped) takes the last name, not an index before the list.
    for (Case c : {Case{1, "Level_A"}, {2, "Level_B"}, {3, "Level_C"}, {4, "Level_A"}, {8, "Level_B"},
                   {0, "Level_C"}, {INT_MAX, "Level_A"}}) {
        auto tmpl = inGame->GetLevelToLoad(c.playerLevel);
        ASSERT_NE(tmpl, nullptr) << c.playerLevel;
        EXPECT_EQ(tmpl->name(), c.level) << c.playerLevel;
    }
}

// Plays a loss and a win on Level_A and a win on Level_B, so the stored level goes 1, 1, 2, 3 and
// Level_C comes next. The first end of a level is reported even though it is a loss.
TEST_F(GameFlowTest, LostFirstLevelIsReportedOnceAndReplayedWinsAdvance) {
    BuildScene();
    gmReady();
    EndLevel(false);
    EXPECT_EQ(tutorialStops, 1);
    const int reward = endPanel->last->EarnedCoin;
    EXPECT_GE(reward, 100);
    EXPECT_LE(reward, 199);
    EXPECT_FALSE(endPanel->last->IsSuccess);
    // Taken before OnCompleted, because that call destroys the level and a check below still needs
    // the object.
    Engine::GameObject* oldLevel = inGame->CurrentLevel()->gameObject();
    // The world is not stepped before the checks, so the stats, the hook calls, the destroyed
    // level, the closed panel and the next turn's curtain all come from inside this call.
    endPanel->last->OnCompleted(); // the panel has paid out
    EXPECT_EQ(firstLevelReports, 1);
    EXPECT_TRUE(PlayerData::FirstLevelCompleted());
    EXPECT_EQ(PlayerData::PlayerLevel(), 1); // a lost level is replayed
    EXPECT_EQ(stopStatuses, std::vector<int>{0});
    EXPECT_TRUE(oldLevel->IsDestroyed());
    EXPECT_EQ(panels->ActiveView(), nullptr);
    EXPECT_TRUE(curtain->gameObject()->activeSelf()); // the next turn has begun

    EndLevel(true);
    // CurrentLevel is still the level just played while the end panel is open, so this names the
    // replayed level and not the next.
    EXPECT_EQ(inGame->CurrentLevel()->gameObject()->Name(), "Level_A");
    endPanel->last->OnCompleted();
    EndLevel(true);
    EXPECT_EQ(inGame->CurrentLevel()->gameObject()->Name(), "Level_B");
    endPanel->last->OnCompleted();
    EXPECT_EQ(firstLevelReports, 1);
    EXPECT_EQ(stopStatuses, (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(PlayerData::PlayerLevel(), 3);
    // Counts started levels: Level_A twice and Level_B once. The fourth start comes during the
    // wait below.
    EXPECT_EQ(startProgress, 3);
    ASSERT_TRUE(world.RunUntil([&] { return inGame->CurrentLevel() != nullptr; }, 2));
    EXPECT_EQ(inGame->CurrentLevel()->gameObject()->Name(), "Level_C");
}

// Two waits follow each other: the delay given to Complete, on real time, and the one-second end
// wait, on game time. Stopping the time scale tells them apart, since only the first can then
// finish.
TEST_F(GameFlowTest, CompletionWaitsRealTimeTheEndRoutineWaitsGameTime) {
    BuildScene();
    gmReady();
    ASSERT_TRUE(world.RunUntil([&] { return inGame->CurrentLevel() && panels->CompareActiveContentType("InGamePanel"); }, 5));
    std::vector<bool> completed;
    int confetti = 0;
    Engine::EventToken c = LevelBehaviour::Completed.Subscribe([&](bool s) { completed.push_back(s); });
    Engine::EventToken l = ConfettiBehaviour::LaunchBegin.Subscribe([&] { ++confetti; });

    Engine::Time::SetTimeScale(0);
    inGame->CurrentLevel()->Complete(false, 0.5f);
    EXPECT_EQ(confetti, 0); // no confetti on a loss
    // 0.46 s is short of the 0.5 s delay; the next 0.06 s bring it to 0.52 s, just past.
    world.RunFor(0.46);
    EXPECT_TRUE(completed.empty());
    world.RunFor(0.06);
    EXPECT_EQ(completed, std::vector<bool>{false}); // real time: the paused game does not hold it back
    world.RunFor(3);
    EXPECT_EQ(endPanel->last, nullptr) << "the 1 s end wait is game time";
    Engine::Time::SetTimeScale(1);
    // With game time running, 0.9 s is still short of the one-second wait, and the 0.3 s allowed
    // next reach past it to 1.2 s.
    world.RunFor(0.9);
    EXPECT_EQ(endPanel->last, nullptr);
    ASSERT_TRUE(world.RunUntil([&] { return endPanel->last != nullptr; }, 0.3));

    endPanel->last->OnCompleted();
    // A win raises LaunchBegin once, although BuildScene puts no ConfettiBehaviour in the scene.
    EndLevel(true);
    EXPECT_EQ(confetti, 1);
    LevelBehaviour::Completed.Unsubscribe(c);
    ConfettiBehaviour::LaunchBegin.Unsubscribe(l);
}

// Different lengths, 1 s in and 2 s out, make it plain which fade a measured time belongs to. The
// time scale is 0 during the fades, so their progress must come from real time.
TEST_F(GameFlowTest, CurtainFadesOnRealTimeAndASecondBeginCompletesTheFirst) {
    BuildScene(1.0f, 2.0f);
    Engine::Image* image = curtain->Image();
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(curtain->gameObject()->activeSelf()); // starts hidden

    // A second curtain gives way to the first.
    auto* second = world.Create("Curtain2")->AddComponent<CrossfadeBehaviour>();
    EXPECT_EQ(CrossfadeBehaviour::Instance(), curtain);
    EXPECT_TRUE(second->gameObject()->IsDestroyed());

    Engine::Time::SetTimeScale(0);
    std::vector<std::string> calls;
    curtain->BeginTransition([&] { calls.push_back("first covered"); });
    EXPECT_TRUE(curtain->gameObject()->activeSelf());
    EXPECT_FLOAT_EQ(image->color().a, 0);
    world.RunFor(0.5);
    EXPECT_NEAR(image->color().a, 0.5, 0.03);
    curtain->BeginTransition([&] { calls.push_back("second covered"); });
    EXPECT_EQ(calls, std::vector<std::string>{"first covered"}); // completed at once
    EXPECT_FLOAT_EQ(image->color().a, 0);                        // and the new fade starts clear
    world.RunFor(0.5);
    // Fading out first completes the fade in; from full opacity it takes all of CrossfadeOut.
    bool gone = false;
    curtain->EndTransition([&] { gone = true; });
    EXPECT_EQ(calls, (std::vector<std::string>{"first covered", "second covered"}));
    EXPECT_FLOAT_EQ(image->color().a, 1);
    world.RunFor(1.9);
    EXPECT_FALSE(gone);
    world.RunFor(0.12);
    EXPECT_TRUE(gone);
    EXPECT_FALSE(curtain->gameObject()->activeSelf());
    EXPECT_FLOAT_EQ(image->color().a, 0);

    // A curtain whose open colour is half opaque clears in half of CrossfadeOut.
    curtain->_openColor.a = 0.5f;
    // 1.1 s is longer than the 1 s fade in, so the alpha has come to rest at 0.5 and does not go
    // on to 1.
    curtain->BeginTransition(nullptr);
    world.RunFor(1.1);
    EXPECT_FLOAT_EQ(image->color().a, 0.5f);
    gone = false;
    curtain->EndTransition([&] { gone = true; });
    // Half of the 2 s fade out is 1 s: not done at 0.96 s, done at 1.02 s.
    world.RunFor(0.96);
    EXPECT_FALSE(gone);
    world.RunFor(0.06);
    EXPECT_TRUE(gone);
    Engine::Time::SetTimeScale(1);
}

TEST(ConfettiTest, BatchesPlayInOrderAfterTheirDelaysInGameTime) {
    Engine::Testing::TestWorld world{0.02};
    auto* go = world.Create("Confetti");
    go->SetActive(false);
    auto* confetti = go->AddComponent<ConfettiBehaviour>();
    // Playing on awake is off, so a playing emitter proves that the sequence started it, and
    // looping keeps it playing until the checks have read it.
    auto make = [&](const char* name) {
        auto* ps = world.Create(name, go->transform())->AddComponent<Engine::ParticleSystem>();
        ps->main.playOnAwake = false;
        ps->main.loop = true;
        return ps;
    };
    auto* a = make("A");
    auto* b = make("B");
    // A plays at once, B 0.5 s later, and LaunchEnd follows 0.3 s after the last batch: 0.8 s of
    // game time in all.
    confetti->_batches = {{{Engine::Ref<Engine::ParticleSystem>(a)}, 0.0f}, {{Engine::Ref<Engine::ParticleSystem>(b)}, 0.5f}};
    confetti->_delayAfterSequence = 0.3f;
    EXPECT_FALSE(ConfettiBehaviour::SceneHasConfetti());
    go->SetActive(true);
    EXPECT_TRUE(ConfettiBehaviour::SceneHasConfetti());
    int ended = 0;
    ConfettiBehaviour::LaunchEnd.Subscribe([&] { ++ended; });

    ConfettiBehaviour::Launch();
    EXPECT_TRUE(a->isPlaying());
    EXPECT_FALSE(b->isPlaying());
    Engine::Time::SetTimeScale(0);
    world.RunFor(2);
    EXPECT_FALSE(b->isPlaying()); // batch delays are game time
    Engine::Time::SetTimeScale(1);
    // Just past B's 0.5 s, with the 0.3 s end delay still to run; the next 0.32 s finish that too.
    world.RunFor(0.52);
    EXPECT_TRUE(b->isPlaying());
    EXPECT_EQ(ended, 0);
    world.RunFor(0.32);
    EXPECT_EQ(ended, 1);

    // A relaunch restarts the sequence; a disabled emitter set no longer listens.
    ConfettiBehaviour::Launch();
    go->SetActive(false);
    EXPECT_FALSE(ConfettiBehaviour::SceneHasConfetti());
    // One second is more than the 0.8 s a whole sequence takes, so an unchanged count shows that
    // disabling stopped the relaunched one.
    world.RunFor(1);
    EXPECT_EQ(ended, 1);
}

// The pause flush reaches the disk before the process can die: a child process sets a value,
// pauses and is killed; the parent finds the value in the store file.
TEST_F(GameFlowTest, PausedValueSurvivesAKill) {
    const auto dir = world.dataDir();
    // Closed before the fork, as an SQLite connection must not be carried into a child process;
    // parent and child each open their own.
    Engine::ProtectedPrefs::Close();
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child must not leave this block, or it would go on with the rest of the test program.
    // SIGKILL runs no destructors or exit handlers, so nothing at exit can write the value. Exit
    // code 3 means the store did not open, 4 that the signal did not end the process.
    if (pid == 0) {
        // The child goes on with this test's engine run.
        if (!Engine::ProtectedPrefs::Open(dir)) ::_exit(3);
        BuildScene();
        world.Step();
        PlayerData::SetCurrencyAmount(4321);
        world.runtime().SendPause(true);
        ::raise(SIGKILL);
        ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
    ASSERT_TRUE(Engine::ProtectedPrefs::Open(dir));
    EXPECT_EQ(Engine::ProtectedPrefs::GetInt("CurrencyAmount"), 4321);
}

TEST(GameHooksTest, AnEmptyHookIsReportedOnceAsAnErrorPerRunAndAWiredOneSilently) {
    using Controllers::GameHooks;
    struct Case { const char* hook; std::function<void()> call; };
    const Case cases[] = {
        {"DoAfterGmHostInitialized", [] { GameHooks::DoAfterGmHostInitialized(nullptr); }},
        {"StartProgress", [] { GameHooks::StartProgress(); }},
        {"StopProgress", [] { GameHooks::StopProgress(1); }},
        {"ReportFirstLevelCompleted", [] { GameHooks::ReportFirstLevelCompleted(); }},
        {"StopActiveTutorial", [] { GameHooks::StopActiveTutorial(); }},
    };
    for (int run = 0; run < 2; ++run) { // a new run reports again
        Engine::Testing::TestWorld world;
        Engine::LogCapture log;
        for (auto& c : cases) {
            c.call();
            c.call();
            EXPECT_EQ(log.Count(Engine::LogType::Error, std::string("GameHooks: ") + c.hook + " is not wired"), 1) << c.hook;
        }
        EXPECT_EQ(log.Count(Engine::LogType::Error, ""), 5);
    }
    Engine::Testing::TestWorld world;
    Engine::LogCapture log;
    int calls = 0;
    GameHooks::SetDoAfterGmHostInitialized([&](GameHooks::Action a) { ++calls; a(); });
    GameHooks::SetStartProgress([&] { ++calls; });
    GameHooks::SetStopProgress([&](int) { ++calls; });
    GameHooks::SetReportFirstLevelCompleted([&] { ++calls; });
    GameHooks::SetStopActiveTutorial([&] { ++calls; });
    bool ran = false;
    GameHooks::DoAfterGmHostInitialized([&] { ran = true; });
    // Starts at 1 because the first case passes a null action, which the handler wired above would
    // call. The call before the loop covers that hook, so five handler calls are expected.
    for (size_t i = 1; i < std::size(cases); ++i) cases[i].call();
    EXPECT_TRUE(ran);
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(log.Count(Engine::LogType::Error, ""), 0);
}
