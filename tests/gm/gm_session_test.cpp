// Session and ad-impression reporting: entries every 30 s of game time and on pause, sealed with
// the server-aligned key, uploaded, confirmed; failures kept in the store and resent (after a
// restart and a killed process too); impression merging; the legacy report.
#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

#include "ReportingTestSupport.h"
#include "gm/ZalGmReporting.h"
#include "gm/ZalGmSessionReporting.h"
#include "platform/prefs/PlayerPrefs.h"

using namespace ZaltroGM;
using Engine::PlayerPrefs;
using Engine::Testing::TestReply;
using ZaltroUtils::Models::AdFormat;

namespace {

// Drives the session reporter with game time and pause, focus and quit events, then checks what
// was sent and what stayed in PlayerPrefs. Tests of stored results use the GM service (gm), while
// tests of failures and exact request bodies use the scripted server (fake). StartService or
// FakeHandshake has to come before StartOnline, which needs a server ready to answer the
// handshake. In the normal mode an entry is sealed, uploaded and then confirmed by its key, and
// PlayerPrefs holds whatever has not got that far, which is what the restart tests rely on.
class SessionTest : public GmReportingTest::ReportingFixture {
protected:
    void SetUp() override { StartApp(0.05); }

    // Looked up on each call, so a test that restarts the app does not keep a reference into the
    // earlier client.
    ZalGmSessionReporting& Sessions() { return ZalGm::Reporting->SessionReporting(); }
    // The entries of the n-th "sessionData" upload to the fault server.
    nlohmann::json Entries(size_t n) {
        // n counts from 0. Past the last upload the result is a null json, whose size is 0, so the
        // size checks in the tests fail cleanly.
        auto reqs = fake.Requests("/updateSessionData");
        if (n >= reqs.size()) return nullptr;
        return nlohmann::json::parse(reqs[n].Field("sessionData"), nullptr, false)["impressionDataList"];
    }
    std::string Confirmed(size_t n) {
        auto reqs = fake.Requests("/updateSessionDataSuccess");
        return n < reqs.size() ? reqs[n].Field("keys") : "";
    }
    // Covers the three places where work can wait: entries not yet uploaded, keys not yet
    // confirmed and seconds not yet sealed. A key that was never written counts as empty.
    static bool NothingPending() {
        return PlayerPrefs::GetString("gmSentImpressionData", "{}") == "{}" &&
               PlayerPrefs::GetString("gmUpdatedSessionDataKeys", "") == "" && PlayerPrefs::GetInt("gmSessionDuration", 0) == 0;
    }
};

} // namespace

TEST_F(SessionTest, EntriesEveryThirtySecondsOfGameTimeAreStoredOnceAndConfirmed) {
    StartService();
    StartOnline(gm->BaseUrl());
    // Five intervals of 30 s make 150 s; the extra 0.2 s lets the fifth one fall due.
    world->RunFor(150.2);
    ASSERT_TRUE(RunUntil([&] { return gm->Count("session_entries") == 5; }));
    // The rows appear with the upload, but confirmed_ms needs the later confirmation request, so
    // that gets time to finish.
    world->RunFor(0.5);
    auto rows = gm->Rows("session_entries");
    std::set<std::string> keys;
    // A key is the player id, an underscore and Unix seconds in ten digits, such as 42_1700000000.
    std::regex keyForm(std::to_string(ZalGm::PlayerId) + "_[0-9]{10}");
    int64_t previous = 0;
    for (auto& r : rows) {
        std::string key = r["entry_key"];
        EXPECT_TRUE(std::regex_match(key, keyForm)) << key;
        int64_t seconds = std::stoll(key.substr(key.find('_') + 1));
        // The first entry is sealed about 120 s before this comparison, so the tolerance has to be
        // wider than the run itself.
        EXPECT_NEAR(static_cast<double>(seconds), Engine::Time::UtcNowMs() / 1000.0, 200.0);
        // Strictly greater: two entries sharing a second would also share a key.
        EXPECT_GT(seconds, previous);
        previous = seconds;
        keys.insert(key);
        EXPECT_EQ(r["duration"], 30);
        EXPECT_EQ(r["impression_data"], "{}");
        EXPECT_FALSE(r["confirmed_ms"].is_null()) << key;
    }
    EXPECT_EQ(keys.size(), 5u);
    EXPECT_TRUE(NothingPending());

    // Game time drives the interval: at time scale 0 no entry is sealed.
    Engine::Time::SetTimeScale(0);
    // At normal speed these 60 s would seal two more entries.
    world->RunFor(60);
    EXPECT_EQ(gm->Count("session_entries"), 5u);
}

TEST_F(SessionTest, APauseSealsTheTimeSoFarAndAFocusLossAfterItReportsNothingMore) {
    StartService();
    StartOnline(gm->BaseUrl());
    // Well short of 30 s, so the entry can only come from the pause.
    world->RunFor(12);
    world->runtime().SendPause(true);
    world->runtime().SendFocus(false);
    ASSERT_TRUE(RunUntil([&] { return gm->Count("session_entries") == 1; }));
    world->RunFor(1);
    EXPECT_EQ(gm->Count("session_entries"), 1u);
    EXPECT_EQ(gm->Rows("session_entries")[0]["duration"], 12);
    EXPECT_FALSE(Sessions().Stopwatch().IsRunning());
    world->runtime().SendPause(false);
    world->runtime().SendFocus(true);
    EXPECT_TRUE(Sessions().Stopwatch().IsRunning());

    // Nothing accumulated: the next pause is refused and sends nothing.
    logs->Clear();
    // No time has passed since the resume, so the duration is 0, below the minimum of 1.
    world->runtime().SendPause(true);
    world->RunFor(1);
    EXPECT_EQ(LogCount("Duration can NOT be lower than 1!"), 1);
    EXPECT_EQ(gm->Count("session_entries"), 1u);
}

TEST_F(SessionTest, AFailedUploadIsResentWithTheNextEntryInOneList) {
    FakeHandshake();
    fake.SetReply("/updateSessionData", {.status = 500, .body = R"({"ServerReturnCode":-1})"});
    StartOnline(fake.baseUrl());
    world->RunFor(30.1);
    ASSERT_TRUE(RunUntilRequests("/updateSessionData", 1));
    // The request being received is not enough: the client must also handle the 500 and store the
    // entry before the store is read.
    world->RunFor(0.2);
    auto first = Entries(0);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]["d"], 30);
    EXPECT_EQ(nlohmann::json::parse(PlayerPrefs::GetString("gmSentImpressionData"))["impressionDataList"], first);
    EXPECT_EQ(FakeCount("/updateSessionDataSuccess"), 0u);

    fake.SetReply("/updateSessionData", {});
    // Shorter than the 10 s retry delay, so the pause reports before the retry does.
    world->RunFor(4);
    world->runtime().SendPause(true); // the next report carries both
    ASSERT_TRUE(RunUntilRequests("/updateSessionDataSuccess", 1));
    auto second = Entries(1);
    ASSERT_EQ(second.size(), 2u);
    // The failed entry goes out again unchanged, with its old key and duration; it is not sealed
    // anew or merged with the new 4 s.
    EXPECT_EQ(second[0], first[0]);
    EXPECT_EQ(second[1]["d"], 4);
    // One confirmation covers the whole list, its keys joined by commas in upload order.
    EXPECT_EQ(Confirmed(0), second[0]["k"].get<std::string>() + "," + second[1]["k"].get<std::string>());
    // The retry still due finds nothing to send.
    world->RunFor(10);
    EXPECT_EQ(FakeCount("/updateSessionData"), 2u);
    EXPECT_TRUE(NothingPending());
}

TEST_F(SessionTest, RetriesFailedUploadsAndConfirmationsAfterTenSeconds) {
    struct Case { const char* what; TestReply reply; };
    const Case failures[] = {{"HTTP 500", {.status = 500}}, {"dropped connection", {.closeConnection = true}}};
    for (const Case& c : failures) {
        SCOPED_TRACE(c.what);
        // Each case starts the app again, and clearing the requests makes the indexes and counts
        // below start from 0.
        StartApp(0.05);
        fake.ClearRequests();
        FakeHandshake();
        fake.SetReply("/updateSessionData", c.reply);
        fake.SetReply("/updateSessionDataSuccess", c.reply);
        StartOnline(fake.baseUrl());
        world->RunFor(8);
        world->runtime().SendPause(true);
        ASSERT_TRUE(RunUntilRequests("/updateSessionData", 1, 12));
        // The 10 s run from the failure, not from the request, so the measurement starts once the
        // upload has ended.
        ASSERT_TRUE(RunUntil([&] { return !Sessions().IsSessionDataUpdateInProgress(); }, 12));
        fake.SetReply("/updateSessionData", {});
        // No retry by 9.5 s and one within the next second puts the delay at about 10 s. The app
        // stays paused, so no new session time mixes with the retried entry.
        world->RunFor(9.5);
        EXPECT_EQ(FakeCount("/updateSessionData"), 1u);
        ASSERT_TRUE(RunUntilRequests("/updateSessionData", 2, 1));
        EXPECT_EQ(Entries(1), Entries(0));
        // The confirmation fails once, then carries the same keys 10 s later.
        ASSERT_TRUE(RunUntilRequests("/updateSessionDataSuccess", 1, 12));
        // The reply is changed only after the failure is logged, so the first confirmation is sure
        // to have met the failing one.
        ASSERT_TRUE(RunUntil([&] { return LogCount("NotifyServer FAILED!") == 1; }, 12));
        fake.SetReply("/updateSessionDataSuccess", {});
        std::string keys = Confirmed(0);
        EXPECT_EQ(keys, Entries(0)[0]["k"].get<std::string>());
        // The keys stay stored until the server accepts them; the entries themselves are not
        // uploaded again.
        EXPECT_EQ(PlayerPrefs::GetString("gmUpdatedSessionDataKeys"), keys);
        world->RunFor(9.5);
        EXPECT_EQ(FakeCount("/updateSessionDataSuccess"), 1u);
        ASSERT_TRUE(RunUntilRequests("/updateSessionDataSuccess", 2, 1));
        EXPECT_EQ(Confirmed(1), keys);
        world->RunFor(0.2);
        EXPECT_TRUE(NothingPending());
        StopApp();
    }
}

TEST_F(SessionTest, UnsentEntriesAndUnconfirmedKeysAreSentAfterARestart) {
    FakeHandshake();
    fake.SetReply("/updateSessionData", {.status = 500});
    StartOnline(fake.baseUrl());
    world->RunFor(30.1);
    ASSERT_TRUE(RunUntilRequests("/updateSessionData", 1));
    // Still inside the 10 s retry delay, so the pause is what triggers the second upload.
    world->RunFor(5);
    world->runtime().SendPause(true); // a second entry fails too
    world->RunFor(0.5);
    std::string firstKey = Entries(0)[0]["k"];

    StopApp();
    StartService();
    StartApp(0.05);
    StartOnline(gm->BaseUrl());
    ASSERT_TRUE(RunUntil([&] { return gm->Count("session_entries") == 2; }));
    world->RunFor(0.5);
    auto rows = gm->Rows("session_entries");
    // The key sealed before the restart is kept, although the app now talks to another server.
    EXPECT_EQ(rows[0]["entry_key"], firstKey);
    EXPECT_EQ(rows[0]["duration"], 30);
    EXPECT_EQ(rows[1]["duration"], 5);
    for (auto& r : rows) EXPECT_FALSE(r["confirmed_ms"].is_null());
    EXPECT_TRUE(NothingPending());
}

// Killed (SIGKILL) after a failed upload with more seconds on the clock: the next start sends both.
TEST_F(SessionTest, EntriesSurviveAKilledProcess) {
    StopApp();
    // Created before the fork, so both processes know the path: the child writes the store and the
    // parent reads it afterwards.
    auto dir = Engine::Testing::MakeScratchDir("gm-kill");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child must never return into the test runner. It leaves through SIGKILL when all went as
    // planned, or through _exit below.
    if (child == 0) {
        {
            Engine::Testing::TestHttpServer server;
            server.SetReply("/updateSessionData", {.status = 500});
            Engine::Testing::TestWorld w(0.05);
            PlayerPrefs::Open(dir);
            Engine::Application::SetReachabilityOverride(Engine::NetworkReachability::ReachableViaLocalAreaNetwork);
            server.SetReply("/initialize", {.body = GmReportingTest::HandshakeBody()});
            Host(server.baseUrl());
            // Steps are collected in ok instead of asserted, because a failed assertion in the
            // child would not show up in the parent's results.
            bool ok = w.RunUntil([] { return ZalGm::IsInitialized(); }, 5);
            if (ok) {
                w.RunFor(30.1);
                ok = w.RunUntil([&] { return server.RequestCount("/updateSessionData") == 1; }, 5);
                w.RunFor(0.5);
                w.runtime().SendPause(true); // 7 s more are stored as seconds (upload still failing)
            }
            // SIGKILL cannot be caught, so no destructor or quit handler gets to save anything;
            // only what is already in the store survives.
            if (ok && PlayerPrefs::GetString("gmSentImpressionData", "{}") != "{}") raise(SIGKILL);
        }
        // Reached only if a step failed. _exit skips exit handlers and static destructors
        // inherited from the parent, and the parent sees a normal exit instead of a signal.
        _exit(3);
    }
    int status = 0;
    // Waits for the child to be gone, so the store is not used by two processes at once.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child ended with " << status;

    StartService();
    // Set up by hand so that PlayerPrefs can be opened on the directory the child wrote.
    world = std::make_unique<Engine::Testing::TestWorld>(0.05);
    PlayerPrefs::Open(dir);
    Engine::Application::SetReachabilityOverride(Engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    logs = std::make_unique<Engine::LogCapture>();
    StartOnline(gm->BaseUrl());
    ASSERT_TRUE(RunUntil([&] { return gm->Count("session_entries") >= 1; }));
    world->RunFor(0.5);
    auto rows = gm->Rows("session_entries");
    int total = 0;
    for (auto& r : rows) {
        total += r["duration"].get<int>();
        // rfind from position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(r["entry_key"].get<std::string>().rfind("42_", 0), 0u); // sealed by the killed run
        EXPECT_FALSE(r["confirmed_ms"].is_null());
    }
    EXPECT_GE(total, 30);
    EXPECT_TRUE(NothingPending());
    StopApp();
    std::error_code ec;
    // With an error_code this overload reports a failed removal without throwing.
    std::filesystem::remove_all(dir, ec);
}

TEST_F(SessionTest, ImpressionsMergeByNetworkAndFormatAndTravelWithTheEntry) {
    FakeHandshake();
    StartOnline(fake.baseUrl());
    ZalGm::Reporting->SaveAdWatched({"adnetwork", "inter", 1, 0.5f});
    ZalGm::Reporting->SaveAdWatched({"adnetwork", "inter", 2, 0.25f});
    ZalGm::Reporting->SaveAdWatched({"admob", "banner", 1, 0.1f});
    ZalGm::Reporting->SaveAdWatched(AdFormat::RewardedVideo);
    ZalGm::Reporting->SaveAdWatched(AdFormat::Native);
    EXPECT_EQ(LogCount("Enter a valid AdFormat! Current AdFormat: Native"), 1);
    // The two adnetwork/inter impressions merge: counts 1 + 2 = 3, revenue 0.5 + 0.25 = 0.75. The
    // rewarded video, given only as a format, is filed under "NaN" with an empty format, and
    // Native is refused and adds nothing. The text is compared as a whole, so field order and
    // number format matter too.
    const std::string raw = R"({"impressionDataList":[{"n":"adnetwork","f":"inter","c":3,"r":0.75},)"
                            R"({"n":"admob","f":"banner","c":1,"r":0.1},{"n":"NaN","f":"","c":1,"r":0.0}]})";
    EXPECT_EQ(PlayerPrefs::GetString("gmRawImpressionData"), raw);
    EXPECT_EQ(Sessions().RewardedCount(), 1);
    world->RunFor(3);
    world->runtime().SendPause(true);
    ASSERT_TRUE(RunUntilRequests("/updateSessionData", 1));
    auto entries = Entries(0);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["d"], 3);
    // The impressions travel as a string inside the entry, not as a nested object.
    EXPECT_EQ(entries[0]["i"], raw);
    // Emptied once they are part of an entry, so the next one cannot report them again.
    EXPECT_EQ(PlayerPrefs::GetString("gmRawImpressionData"), "{}");
}

TEST_F(SessionTest, AReportDuringAnUploadOnlyAddsItsSeconds) {
    FakeHandshake();
    fake.SetReply("/updateSessionData", {.delaySeconds = 0.5});
    StartOnline(fake.baseUrl());
    world->RunFor(6);
    world->runtime().SendPause(true);
    // One step gets the upload going; the 0.5 s reply delay then keeps it open.
    world->Step();
    world->runtime().SendPause(false);
    // Moves the clock without stepping the world, so the upload is still in progress at the second
    // pause.
    world->clock().Advance(2.0);
    world->runtime().SendPause(true);
    EXPECT_EQ(LogCount("Task Is Already Running!"), 1);
    EXPECT_EQ(PlayerPrefs::GetInt("gmSessionDuration", 0), 2);
    ASSERT_TRUE(RunUntilRequests("/updateSessionDataSuccess", 1, 30));
    // The seconds go with the next report.
    world->runtime().SendPause(false);
    world->RunFor(1);
    world->runtime().SendPause(true);
    ASSERT_TRUE(RunUntilRequests("/updateSessionData", 2));
    // The 2 s kept from the refused report plus the 1 s played since.
    EXPECT_EQ(Entries(1)[0]["d"], 3);
}

TEST_F(SessionTest, UnreadableStoredEntriesAreDiscardedAndNewTimeIsStillSent) {
    PlayerPrefs::SetString("gmSentImpressionData", "{not json");
    // The seconds have their own key, so losing the unreadable list does not lose them.
    PlayerPrefs::SetInt("gmSessionDuration", 9);
    FakeHandshake();
    StartOnline(fake.baseUrl());
    // No play time or pause is needed: the stored seconds go out on start.
    ASSERT_TRUE(RunUntilRequests("/updateSessionData", 1));
    auto entries = Entries(0);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["d"], 9);
    EXPECT_EQ(LogCount("Stored session data can NOT be parsed"), 1);
}

TEST_F(SessionTest, LegacyModeSendsDurationAndCountersOnPauseOnly) {
    StartService(GmReportingTest::ServiceConfig({{"trackProgress", true}, {"legacyMarketingEnabled", true}}));
    StartOnline(gm->BaseUrl());
    ZalGm::Reporting->SaveAdWatched(AdFormat::Banner);
    ZalGm::Reporting->SaveAdWatched(AdFormat::Banner);
    ZalGm::Reporting->SaveAdWatched(AdFormat::Interstitial);
    // Past the 30 s at which the normal mode would have sealed an entry.
    world->RunFor(40);
    EXPECT_FALSE(Sessions().IsIntervalRoutineRunning());
    world->runtime().SendPause(true);
    ASSERT_TRUE(RunUntil([&] { return gm->Count("legacy_sessions") == 1; }));
    auto row = gm->Rows("legacy_sessions")[0];
    EXPECT_EQ(row["duration"], 40);
    EXPECT_EQ(row["banner_watched"], 2);
    EXPECT_EQ(row["interstitial_watched"], 1);
    EXPECT_EQ(row["rewarded_watched"], 0);
    EXPECT_EQ(Sessions().BannerCount(), 0);
    // The default of -1 makes this pass only if a 0 was really written, not if the key is missing.
    EXPECT_EQ(PlayerPrefs::GetInt("gmSessionDuration", -1), 0);

    world->runtime().SendPause(false);
    world->RunFor(0.3);
    world->runtime().SendPause(true); // under half a second: nothing to send
    world->RunFor(1);
    EXPECT_EQ(LogCount("Duration can NOT be lower than 1!"), 1);
    EXPECT_EQ(gm->Count("legacy_sessions"), 1u);
    EXPECT_EQ(gm->Count("session_entries"), 0u);
}

TEST_F(SessionTest, TimeSinceTheLastReportIsKeptOnQuitAndSentOnTheNextStart) {
    StartService();
    StartOnline(gm->BaseUrl());
    world->RunFor(44); // one entry at 30 s, 14 s more when the app quits
    world->runtime().SendQuit();
    // 44 s played less the 30 s already sealed leaves 14 s, which the quit stores instead of
    // uploading.
    EXPECT_EQ(PlayerPrefs::GetInt("gmSessionDuration", 0), 14);
    StopApp();
    StartApp(0.05);
    StartOnline(gm->BaseUrl());
    // One row from before the quit and one from the stored seconds.
    ASSERT_TRUE(RunUntil([&] { return gm->Count("session_entries") == 2; }));
    EXPECT_EQ(gm->Rows("session_entries")[1]["duration"], 14);
}

TEST_F(SessionTest, ANormalQuitWithTheIntervalRoutineRunningEndsWithoutAnError) {
    StartService();
    StartOnline(gm->BaseUrl());
    // The quit has to meet a running routine, or the test would not cover its shutdown.
    ASSERT_TRUE(RunUntil([&] { return Sessions().IsIntervalRoutineRunning(); }));
    world->RunFor(5);
    world->runtime().SendQuit();
    // A separate capture, opened after the quit, so that only the teardown's log lines are
    // counted.
    Engine::LogCapture shutdown;
    world.reset(); // the runtime's end resets the scheduler and the GM client
    // If an error was logged, the first captured line is printed with the failure to help find the
    // cause.
    EXPECT_EQ(shutdown.Count(Engine::LogType::Error, ""), 0) << (shutdown.Lines().empty() ? "" : shutdown.Lines()[0].text);
}
