// Live quality tuning: the quality formula, the quick tune from the measured frame rate, the stored
// and the server's values, the snapshot search and its decisions, the performance report, and the
// resolution the host applies for each quality.
#include <gtest/gtest.h>

#include "ReportingTestSupport.h"
#include "gm/ZalGmFpsSampler.h"
#include "gm/ZalGmLiveTune.h"
#include "platform/app/Application.h"
#include "platform/input/Screen.h"
#include "platform/prefs/PlayerPrefs.h"

using namespace ZaltroGM;
using Engine::PlayerPrefs;
using Engine::Screen;
using Source = ZalGmLiveTune::LiveTuneSource;

namespace {

// Both settings reach the client through the service's handshake. Tests that need a starting
// quality from the server add a `qualitySetting` field to this config.
Engine::Testing::GmConfigBuilder TuningConfig() {
    return GmReportingTest::ServiceConfig({{"trackProgress", true}, {"liveTuneEnabled", true}});
}

class TuningTest : public GmReportingTest::ReportingFixture {
protected:
    // Frames of 1/fps seconds: the sampler measures exactly this frame rate.
    void StartAt(double fps) { StartApp(1.0 / fps); }
    // Reads the global pointer on each call, so the tests use it after Host and before StopApp.
    ZalGmLiveTune& Tune() { return *ZalGm::LiveTune; }
    // Call it after Host, when the tuner exists, and before the world runs on, or the first event
    // goes unrecorded. A test that restarts the app has to subscribe again.
    void Listen() {
        ZalGm::LiveTune->QualitySettingsApplied.Subscribe([this](int q) { applied.push_back(q); });
        ZalGm::LiveTune->TuningCompleted.Subscribe([this](int q, int fps, Source s) { completed.push_back({q, fps, s}); });
    }
    struct Completion { int quality, fps; Source source; };
    // Qualities in the order of their events. The tests wait for this list to fill, so a loop over
    // cases has to clear it between runs.
    std::vector<int> applied;
    std::vector<Completion> completed;
};

// Decisions of the search from a given state.
class Tuner : public ZalGmLiveTune {
public:
    // Puts the search where a finished snapshot would leave it, with both switches on and a result
    // pending, so that ApplyResult can be tested without running any frames. A previous rate of -1
    // is below any measured rate, so the first result counts as an improvement.
    void Given(int previousQuality, int currentQuality, float previousFps, float lastFps) {
        _isLiveTuneEnabled = 1;
        _isLiveTuneEnabledFromGameSettings = true;
        _previousQualitySetting = previousQuality;
        _currentQualitySetting = currentQuality;
        _fpsOnPreviousSnapshot = previousFps;
        _fpsOnlastSnapshot = lastFps;
        _waitingForApplyResult = true;
    }
    void Sample(int quality, float fps) { RecordSample(quality, fps); }
};

} // namespace

TEST(TuningFormula, QualityFromTheAverageFrameRate) {
    // The rows agree with 1 + 9 × fps / target, held at 10 and rounded half to even: 30 of 60
    // gives 5.5 and so 6, 50 of 60 gives 8.5 and so 8, and 90 of 60 stops at 10.
    struct Case { float fps; int target; int quality; };
    const Case cases[] = {{20, 60, 4}, {30, 60, 6}, {40, 60, 7}, {45, 60, 8}, {60, 60, 10}, {90, 60, 10},
                          {0, 60, 1}, {50, 60, 8}, {15, 30, 6}, {18, 30, 6}};
    for (const Case& c : cases)
        EXPECT_EQ(ZalGmLiveTune::CalculateQualitySetting(c.fps, c.target), c.quality) << c.fps << " at " << c.target;
}

TEST(TuningFormula, OutliersBeyondOneDeviationAreSkipped) {
    auto self = [](float v) { return v; };
    // The mean is 32.5 and the deviation about 39. Each 10 lies 22.5 away and stays, while 100
    // lies 67.5 away and goes.
    EXPECT_EQ(ZalGmFpsSampler::SkipOutliers(std::vector<float>{10, 10, 10, 100}, 1.0, self), (std::vector<float>{10, 10, 10}));
    EXPECT_EQ(ZalGmFpsSampler::SkipOutliers(std::vector<float>{5}, 1.0, self), (std::vector<float>{5}));
    // The mean is 45 and the deviation 15, so both values lie exactly on the limit, which still
    // counts as inside.
    EXPECT_EQ(ZalGmFpsSampler::SkipOutliers(std::vector<float>{30, 60}, 1.0, self), (std::vector<float>{30, 60}));
    EXPECT_TRUE(ZalGmFpsSampler::SkipOutliers(std::vector<float>{}, 1.0, self).empty());
    // The squared distances from the mean 5 add up to 32. Divided by all 8 values that gives 4,
    // whose root is 2; dividing by 7 would not give a whole number.
    EXPECT_DOUBLE_EQ(ZalGmFpsSampler::StandardDeviation(std::vector<float>{2, 4, 4, 4, 5, 5, 7, 9}, self), 2.0);
    EXPECT_DOUBLE_EQ(ZalGmFpsSampler::StandardDeviation(std::vector<float>{}, self), 0.0);
}

TEST_F(TuningTest, SearchDecisions) {
    struct Case {
        const char* log;
        int previousQuality, currentQuality;
        float previousFps, lastFps;
        int qualityAfter;
        // When true, `qualityAfter` is also the value that must be stored.
        bool final;
        int targetAfter;
    };
    // The size of a drop decides between the last branches: from 55 to 40 the search goes on, with
    // 8 between 9 and 7, while from 46 to 40 it returns to 9 and ends. In the 18 fps row the
    // formula gives 6 for a target of 30, which is below 10 and is taken as it is.
    const Case cases[] = {
        {"Got better", 10, 7, 35, 50, 6, false, 60},                      // computed 8 is not below 7
        {"Got better", 10, 10, -1, 18, 6, false, 30},                      // 18 fps: target 30 first
        {"Target FPS is reached", 10, 5, 30, 38, 5, true, 30},             // low quality under 40 fps: target 30
        {"Target FPS is reached", 9, 7, 50, 56, 7, true, 60},
        {"try higher value", 4, 8, 20, 59, 6, false, 60},                  // midpoint of 4 and 8
        {"try higher value", 8, 8, 20, 59, 9, false, 60},                  // midpoint is the current one
        {"Nothing changed on last try, stay!", 9, 7, 29, 30, 7, true, 60},
        {"Gone too bad, try lower value", 9, 7, 55, 40, 8, false, 60},
        {"Gone too bad, try lower value", 7, 7, 55, 40, 6, false, 60},
        {"Gone a little bad, go back and stay", 9, 7, 46, 40, 9, true, 60},
    };
    StartApp();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.log) + " " + std::to_string(c.lastFps));
        // Several rows expect the same message exactly once, so the log has to start empty for
        // each row.
        logs->Clear();
        // A final row stores its quality, and the next row that is not final expects to find none.
        PlayerPrefs::DeleteKey("qualitySetting");
        Tuner tuner;
        tuner.Given(c.previousQuality, c.currentQuality, c.previousFps, c.lastFps);
        tuner.ApplyResult();
        EXPECT_EQ(LogCount(c.log), 1);
        EXPECT_EQ(tuner.CurrentQualitySetting(), c.qualityAfter);
        EXPECT_EQ(tuner.IsTuningCompleted, c.final);
        EXPECT_EQ(tuner.TargetFps(), c.targetAfter);
        // A search that is still running must leave no stored value, because a stored one is taken
        // as a finished result at the next start.
        EXPECT_EQ(PlayerPrefs::GetInt("qualitySetting", -1), c.final ? c.qualityAfter : -1);
        EXPECT_FALSE(tuner.WaitingForApplyResult());
        // The first call used up the snapshot. After a final decision no snapshot is pending
        // either, yet the message is about completion, so that check has to come first.
        tuner.ApplyResult();
        EXPECT_EQ(LogCount(c.final ? "Tuning is already completed" : "No Snapshot to Apply"), 1);
    }
}

TEST_F(TuningTest, ComingBackToATriedQualityFinalizesTheBestSample) {
    StartApp();
    Tuner tuner;
    // Only the switches and the starting state matter here; the samples that follow decide the
    // result.
    tuner.Given(10, 7, -1, 35);
    tuner.Sample(10, 30);
    tuner.Sample(7, 35);
    tuner.Sample(6, 35); // equal rates: the first one stands
    // Quality 6 already has a sample, so going there again would repeat the search. The tuner ends
    // it with the best sample instead, which is 7 and not the requested 6.
    tuner.SetQualitySetting(6);
    EXPECT_EQ(LogCount("We are in a loop, choose best sample and continue"), 1);
    EXPECT_EQ(LogCount("## BEST SAMPLE: QualitySetting: 7, FPS: 35"), 1);
    EXPECT_TRUE(tuner.IsTuningCompleted);
    EXPECT_EQ(PlayerPrefs::GetInt("qualitySetting", -1), 7);
    // A finished search sets the app's frame rate to the one measured for the chosen quality, in
    // place of the target of 60.
    EXPECT_EQ(Engine::Application::targetFrameRate(), 35);
    tuner.Sample(7, 50);
    EXPECT_EQ(LogCount("Sample is ALREADY recorded"), 1);
}

TEST_F(TuningTest, QuickTuneAtThirtyFramesPerSecondAppliesQualitySixWithoutStoringIt) {
    StartAt(30);
    StartService(TuningConfig());
    Host(gm->BaseUrl());
    Listen();
    ASSERT_TRUE(RunUntil([&] { return !applied.empty(); }, 5));
    // 30 of 60 gives 5.5, rounded to 6. On failure the sampler's snapshots are printed, since they
    // explain a different quality.
    EXPECT_EQ(applied, std::vector<int>{6}) << ::testing::PrintToString(Tune().Sampler().Snapshots());
    EXPECT_EQ(Screen::width(), 420);  // 540 × 14/18
    EXPECT_EQ(Screen::height(), 747); // 960 × 14/18 = 746.67
    EXPECT_EQ(Engine::Application::targetFrameRate(), 60);
    EXPECT_EQ(Engine::Application::vSyncCount(), 0);
    EXPECT_EQ(Tune().InitialFps(), 30);
    // The quick tune gives a provisional value: the search stays open and nothing is stored, so a
    // later start does not take 6 as a finished result.
    EXPECT_FALSE(Tune().IsTuningCompleted);
    EXPECT_FALSE(PlayerPrefs::HasKey("qualitySetting"));
    EXPECT_EQ(LogCount("QuickTune is finished. Average FPS: 30, QualitySetting: 6"), 1);
}

TEST_F(TuningTest, QuickTuneAboveThreeQuartersOfTheTargetAppliesNothing) {
    // Three quarters of 60 is 45, so 46 is just above the limit. The formula alone would give 8
    // here, but no quality is applied and the screen keeps its size.
    StartAt(46);
    StartService(TuningConfig());
    Host(gm->BaseUrl());
    Listen();
    // The message has two spellings, and either one ends the wait.
    ASSERT_TRUE(RunUntil([&] { return LogCount("No Need to QuickTune!") + LogCount("No need to QuickTune!") > 0; }, 5));
    // Leaves time for a late change to show before the checks that nothing was applied.
    world->RunFor(1);
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(Screen::width(), 540);
    // The measured rate is still kept as a sample, although it led to no change.
    EXPECT_EQ(Tune().PreviousSamples().size(), 1u);
}

TEST_F(TuningTest, StartingValues) {
    struct Case {
        const char* what;
        Engine::Testing::GmConfigBuilder config;
        int stored;           // -1: none
        int quality;          // applied; 0: a quick tune instead
        bool completed;
        Source source;
    };
    // The first row has both values, 4 stored and 8 from the server: the stored one wins and ends
    // the tuning. The server's value is applied too but leaves the search open.
    const Case cases[] = {
        {"stored result", TuningConfig().Field("qualitySetting", 8), 4, 4, true, Source::None},
        {"server value", TuningConfig().Field("qualitySetting", 8), -1, 8, false, Source::Remote},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartAt(30);
        // Set before Host, so the value is in place when the client starts. The other branch
        // removes what an earlier row may have left.
        if (c.stored >= 0) PlayerPrefs::SetInt("qualitySetting", c.stored);
        else PlayerPrefs::DeleteKey("qualitySetting");
        StartService(c.config);
        Host(gm->BaseUrl());
        Listen();
        ASSERT_TRUE(RunUntil([&] { return !applied.empty(); }, 5));
        world->RunFor(3); // long enough for a quick tune, which must not run
        // Compares the whole list, so a second change after the expected one fails as well.
        EXPECT_EQ(applied, std::vector<int>{c.quality});
        // Quality 4 gives 540 × 12/18 = 360 and quality 8 gives 540 × 16/18 = 480.
        EXPECT_EQ(Screen::width(), static_cast<int>(std::nearbyint(540.0f * (c.quality + 8) / 18.0f)));
        EXPECT_EQ(Tune().IsTuningCompleted, c.completed);
        EXPECT_EQ(Tune().Source(), c.source);
        EXPECT_EQ(LogCount("QuickTune is started"), 0);
        EXPECT_EQ(gm->Count("performance_reports"), 0u);
        StopApp();
        applied.clear();
    }
}

TEST_F(TuningTest, AMalformedServerValueFallsBackToTheQuickTune) {
    StartAt(30);
    // The reply is written by hand because `qualitySetting` has to be a text here. `gameSettings`
    // is itself JSON held in a string.
    fake.SetReply("/initialize", {.body = nlohmann::json{{"ServerReturnCode", 0}, {"playerId", 42},
                                                         {"gameSettings", R"({"liveTuneEnabled":true})"},
                                                         {"qualitySetting", "high"}}.dump()});
    Host(fake.baseUrl());
    Listen();
    ASSERT_TRUE(RunUntil([&] { return !applied.empty(); }, 5));
    EXPECT_EQ(LogCount("Server returned MALFORMED QualitySetting"), 1);
    EXPECT_EQ(applied, std::vector<int>{6});
}

TEST_F(TuningTest, SwitchedOffLocallyOrOnTheServerNothingIsTuned) {
    struct Case { const char* what; bool server; int local; };
    // Each row turns off one of the two switches and leaves the other on, so either one alone must
    // stop the tuning.
    const Case cases[] = {{"server off", false, 1}, {"local off", true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartAt(30);
        PlayerPrefs::SetInt("LiveTuneEnabled", c.local);
        fake.SetReply("/initialize", {.body = GmReportingTest::HandshakeBody(
                                          42, c.server ? R"({"liveTuneEnabled":true})" : R"({"liveTuneEnabled":false})")});
        Host(fake.baseUrl());
        Listen();
        // There is no event to wait for, so a fixed time has to pass.
        world->RunFor(4);
        EXPECT_TRUE(applied.empty());
        // A direct request is refused as well, not just the automatic quick tune.
        Tune().TakeSnapshot(1);
        EXPECT_EQ(LogCount("LiveTune is DISABLED"), 1);
        StopApp();
        applied.clear();
    }
}

TEST_F(TuningTest, SnapshotSearchSettlesStoresAndReportsTheResult) {
    StartAt(40);
    StartService(TuningConfig());
    Host(gm->BaseUrl());
    Listen();
    ASSERT_TRUE(RunUntil([&] { return applied.size() == 1; }, 5)); // quick tune: 40 fps gives 7
    EXPECT_EQ(applied.back(), 7);

    // A length of 0 is refused at once and leaves no result pending, so the next call can still
    // start.
    Tune().TakeSnapshot(0);
    EXPECT_EQ(LogCount("Snapshot will NOT be taken"), 1);
    Tune().TakeSnapshot(1);
    ASSERT_TRUE(RunUntil([&] { return Tune().WaitingForApplyResult(); }, 3));
    EXPECT_FLOAT_EQ(Tune().FpsOnLastSnapshot(), 40);
    // A pending result blocks a new snapshot, so its rate cannot be replaced before a decision is
    // made on it.
    Tune().TakeSnapshot(1);
    EXPECT_EQ(LogCount("There is unapplied results. Snapshot will NOT be taken"), 1);
    Tune().ApplyResult(); // got better, but 7 is not below 7: one lower
    EXPECT_EQ(applied.back(), 6);

    Tune().TakeSnapshot(1);
    ASSERT_TRUE(RunUntil([&] { return Tune().WaitingForApplyResult(); }, 3));
    // The frame time is fixed by StartAt, so the lower quality again measures 40. An equal rate
    // ends the search at the current quality, 6.
    Tune().ApplyResult(); // no change in the frame rate: stay
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_EQ(completed[0].quality, 6);
    EXPECT_EQ(completed[0].fps, 40);
    EXPECT_EQ(completed[0].source, Source::Runtime);
    EXPECT_EQ(PlayerPrefs::GetInt("qualitySetting", -1), 6);
    EXPECT_EQ(Engine::Application::targetFrameRate(), 40);
    ASSERT_TRUE(RunUntil([&] { return gm->Count("performance_reports") == 1; }));
    auto row = gm->Rows("performance_reports")[0];
    EXPECT_EQ(row["quality_setting"], 6);
    EXPECT_EQ(row["initial_fps"], 40);
    EXPECT_EQ(row["final_fps"], 40);
    EXPECT_EQ(row["device_model"], ZalGm::Config()->DeviceModel);
    // The row can be in the database before the client has handled the answer, and the message
    // needs a few more frames.
    world->RunFor(0.5);
    EXPECT_EQ(LogCount("Performance report is sent!"), 1);
    Tune().TakeSnapshot(1);
    EXPECT_EQ(LogCount("Tuning is already completed"), 1);
}
