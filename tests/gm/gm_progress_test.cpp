// Player progress against the reference GM service and the fault server: steps and their records,
// the upload text, merging, the retry and drop rules, storage across restarts (a killed process
// included), pause handling, and the frozen upload batch with its key (a resend is the same batch
// with the same key, so the service stores it once).
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <tuple>
#include <sys/wait.h>
#include <unistd.h>

#include "ReportingTestSupport.h"
#include "gm/ZalGmPlayerProgress.h"
#include "platform/prefs/PlayerPrefs.h"

using namespace ZaltroGM;
using Engine::PlayerPrefs;
using Engine::Testing::TestReply;

namespace {

class ProgressTest : public GmReportingTest::ReportingFixture {
protected:
    void SetUp() override { StartApp(); }

    ZalGmPlayerProgress& Progress() { return *ZalGm::PlayerProgress; }
    // The "progress" field of the n-th upload to the fault server, parsed.
    nlohmann::json Upload(size_t n) {
        auto reqs = fake.Requests("/updatePlayerProgress");
        if (n >= reqs.size()) return nullptr;
        return nlohmann::json::parse(reqs[n].Field("progress"), nullptr, false);
    }
    std::string UploadKey(size_t n) {
        auto reqs = fake.Requests("/updatePlayerProgress");
        return n < reqs.size() ? reqs[n].Field("uploadId") : std::string();
    }
    static bool IsKey(const std::string& k) {
        return k.size() == 32 && k.find_first_not_of("0123456789abcdef") == std::string::npos;
    }
    static constexpr const char* InFlightKey = "gmPlayerProgressInFlight";
    static nlohmann::json Record(const std::string& name, int count, int duration, int status) {
        return {{"stepName", name}, {"stepCount", count}, {"stepDuration", duration}, {"status", status}};
    }
    // An install that has played before: GameStart done, the next level given.
    static void PlayedBefore(int level) {
        PlayerPrefs::SetInt("gmProgressGameStart", 1);
        PlayerPrefs::SetInt("gmProgressLevel", level);
    }
};

} // namespace

TEST_F(ProgressTest, FirstStartUploadsGameStartThenTheLevelAndAdvancesTheLevel) {
    StartService();
    StartOnline(gm->BaseUrl());
    world->RunFor(3);
    double sinceStart = Engine::Time::realtimeSinceStartupAsDouble();
    Progress().StartProgress(); // level 1: GameStart finishes first
    ASSERT_TRUE(RunUntil([&] { return gm->Count("progress") == 1; }));
    EXPECT_EQ(PlayerPrefs::GetInt("gmProgressGameStart", 0), 1);

    world->clock().Advance(42.4);
    Progress().StopProgress(1);
    ASSERT_TRUE(RunUntil([&] { return gm->Count("progress") == 2; }));
    auto rows = gm->Rows("progress");
    EXPECT_EQ(rows[0]["step_name"], "GameStart");
    EXPECT_EQ(rows[0]["step_count"], 1);
    EXPECT_EQ(rows[0]["status"], 1);
    EXPECT_NEAR(rows[0]["step_duration"].get<double>(), sinceStart, 0.6);
    EXPECT_EQ(rows[0]["player_id"], ZalGm::PlayerId);
    EXPECT_EQ(rows[1]["step_name"], "L001");
    EXPECT_EQ(rows[1]["step_count"], 1);
    EXPECT_EQ(rows[1]["step_duration"], 42);
    EXPECT_EQ(rows[1]["status"], 1);
    EXPECT_EQ(PlayerPrefs::GetInt("gmProgressLevel", 0), 2);
    EXPECT_FALSE(PlayerPrefs::HasKey("gmPlayerProgress")); // accepted: nothing kept
    // A second start of the install does not time GameStart again.
    StopApp();
    StartApp();
    StartOnline(gm->BaseUrl());
    EXPECT_FALSE(Progress().NonFinalized().ContainsKey("GameStart"));
}

TEST_F(ProgressTest, UploadsTheExactProgressTextAfterTheEnvelope) {
    FakeHandshake();
    PlayedBefore(41);
    StartOnline(fake.baseUrl());
    Progress().StartProgress();
    world->clock().Advance(7.5); // 7.5 rounds to 8 (halves to even)
    Progress().StopProgress(1);
    ASSERT_TRUE(RunUntilRequests("/updatePlayerProgress", 1));
    auto req = fake.Requests("/updatePlayerProgress")[0];
    EXPECT_EQ(req.FieldNames(),
              (std::vector<std::string>{"clientApiVersion", "secretKey", "gameId", "playerId", "progress", "uploadId"}));
    EXPECT_EQ(req.Field("playerId"), "42");
    EXPECT_EQ(req.Field("progress"), R"([{"stepName":"L041","stepCount":1,"stepDuration":8,"status":1}])");
    EXPECT_TRUE(IsKey(req.Field("uploadId"))) << req.Field("uploadId");
    EXPECT_FALSE(req.HasHeader("Transfer-Encoding"));
    EXPECT_FALSE(req.HasHeader("Expect"));
}

TEST_F(ProgressTest, StopStatusDecidesTheRecordAndTheLevel) {
    struct Case { int status; bool recorded; int recordStatus; int levelAfter; };
    const Case cases[] = {{0, true, 0, 5}, {1, true, 1, 6}, {2, true, 0, 6}, {3, false, 0, 5}, {-1, false, 0, 5}};
    FakeHandshake();
    StartOnline(fake.baseUrl());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        PlayedBefore(5);
        fake.ClearRequests();
        logs->Clear();
        Progress().StartProgress();
        world->clock().Advance(3);
        Progress().StopProgress(c.status);
        world->RunFor(0.5);
        EXPECT_EQ(PlayerPrefs::GetInt("gmProgressLevel", 0), c.levelAfter);
        if (c.recorded) {
            ASSERT_EQ(FakeCount("/updatePlayerProgress"), 1u);
            EXPECT_EQ(Upload(0), nlohmann::json::array({Record("L005", 1, 3, c.recordStatus)}));
        } else {
            EXPECT_EQ(FakeCount("/updatePlayerProgress"), 0u);
            EXPECT_EQ(LogCount("- 2: Player failed the level, but still increase the player's level in GM."), 1);
            EXPECT_TRUE(Progress().NonFinalized().ContainsKey("L005")); // still running
            Progress().StopProgress(0);
            world->RunFor(0.5);
        }
    }
}

TEST_F(ProgressTest, CustomStepsAdvanceTheLevelWhenTheirNameHoldsACapitalL) {
    struct Case { const char* name; int status; int levelAfter; };
    const Case cases[] = {{"BossLevel", 1, 4}, {"Lava", 2, 4}, {"BossLevel", 0, 3}, {"boss", 1, 3}};
    FakeHandshake();
    StartOnline(fake.baseUrl());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + std::to_string(c.status));
        PlayedBefore(3);
        Progress().StartProgress(c.name);
        Progress().StopProgress(c.name, c.status);
        EXPECT_EQ(PlayerPrefs::GetInt("gmProgressLevel", 0), c.levelAfter);
    }
    // Misuse changes nothing.
    Progress().StopProgress("Missing", 1);
    EXPECT_EQ(LogCount("Player progress with key Missing does NOT exist!"), 2);
    Progress().StartProgress(0);
    EXPECT_EQ(LogCount("Level can NOT be lower than 1!"), 1);
    Progress().StartProgress("Twice");
    Progress().StartProgress("Twice");
    EXPECT_EQ(LogCount("Same progress with key: Twiceis ALREADY being tracked!"), 1);
}

TEST_F(ProgressTest, RecordsFinishedDuringAnUploadMergeByStepAndOutcome) {
    fake.SetReply("/updatePlayerProgress", {.delaySeconds = 0.5});
    FakeHandshake();
    PlayedBefore(3);
    StartOnline(fake.baseUrl());
    Progress().StartProgress();
    world->clock().Advance(5);
    Progress().StopProgress(0); // first upload, in flight
    world->Step();
    for (double seconds : {4.0, 6.0}) { // level 3 failed twice more meanwhile
        Progress().StartProgress();
        world->clock().Advance(seconds);
        Progress().StopProgress(0);
    }
    EXPECT_EQ(Progress().WaitingToBeSent().size(), 2u);
    ASSERT_TRUE(RunUntilRequests("/updatePlayerProgress", 2, 30));
    EXPECT_EQ(Upload(0), nlohmann::json::array({Record("L003", 1, 5, 0)}));
    EXPECT_EQ(Upload(1), nlohmann::json::array({Record("L003", 2, 10, 0)}));
    EXPECT_EQ(LogCount("Adding Waiting Progress: L0030 to Finalized Dictionary"), 2);
    EXPECT_TRUE(IsKey(UploadKey(0)) && IsKey(UploadKey(1)));
    EXPECT_NE(UploadKey(0), UploadKey(1)); // two batches, two keys
}

TEST_F(ProgressTest, FailedUploadsAreKeptAndResentAfterTenSecondsOtherAnswersDropThem) {
    struct Case { const char* what; TestReply reply; bool kept; };
    const Case cases[] = {
        {"code -1", {.status = 500, .body = R"({"ServerReturnCode":-1})"}, true},
        {"not JSON", {.status = 200, .body = "<html>busy</html>", .contentType = "text/html"}, true},
        {"dropped connection", {.closeConnection = true}, true},
        {"code 3 with HTTP 400", {.status = 400, .body = R"({"ServerReturnCode":3})"}, false},
        {"code 5 with HTTP 200", {.status = 200, .body = R"({"ServerReturnCode":"5"})"}, false},
    };
    FakeHandshake();
    StartOnline(fake.baseUrl());
    int level = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayedBefore(level);
        fake.SetReply("/updatePlayerProgress", c.reply);
        fake.ClearRequests();
        Progress().StartProgress();
        Progress().StopProgress(1);
        ASSERT_TRUE(RunUntilRequests("/updatePlayerProgress", 1));
        world->RunFor(0.2);
        EXPECT_EQ(PlayerPrefs::HasKey(InFlightKey), c.kept); // the batch with its key
        EXPECT_FALSE(PlayerPrefs::HasKey("gmPlayerProgress")); // nothing else is waiting
        fake.SetReply("/updatePlayerProgress", {});
        world->RunFor(9.5);
        EXPECT_EQ(FakeCount("/updatePlayerProgress"), 1u); // nothing before the 10 s
        world->RunFor(1.0);
        EXPECT_EQ(FakeCount("/updatePlayerProgress"), c.kept ? 2u : 1u);
        if (c.kept) {
            EXPECT_EQ(Upload(1), Upload(0));
            EXPECT_EQ(UploadKey(1), UploadKey(0));
        }
        world->RunFor(0.2);
        EXPECT_FALSE(PlayerPrefs::HasKey(InFlightKey));
        EXPECT_FALSE(PlayerPrefs::HasKey("gmPlayerProgress"));
        ++level;
    }
}

TEST_F(ProgressTest, KeptRecordsAreSentAfterARestart) {
    fake.SetReply("/updatePlayerProgress", {.status = 500, .body = R"({"ServerReturnCode":-1})"});
    FakeHandshake();
    PlayedBefore(7);
    StartOnline(fake.baseUrl());
    Progress().StartProgress();
    world->clock().Advance(12);
    Progress().StopProgress(1);
    ASSERT_TRUE(RunUntilRequests("/updatePlayerProgress", 1));
    world->RunFor(0.2);
    ASSERT_TRUE(PlayerPrefs::HasKey(InFlightKey));

    StopApp(); // the app ends before the retry
    StartService();
    StartApp();
    StartOnline(gm->BaseUrl());
    ASSERT_TRUE(RunUntil([&] { return gm->Count("progress") == 1; }));
    auto row = gm->Rows("progress")[0];
    EXPECT_EQ(row["step_name"], "L007");
    EXPECT_EQ(row["step_duration"], 12);
    EXPECT_EQ(row["status"], 1);
    world->RunFor(0.2);
    EXPECT_FALSE(PlayerPrefs::HasKey("gmPlayerProgress"));
    EXPECT_FALSE(PlayerPrefs::HasKey(InFlightKey));
}

// The app process is killed (SIGKILL) right after a failed upload; the next start sends the record.
TEST_F(ProgressTest, KeptRecordsSurviveAKilledProcess) {
    StopApp();
    auto dir = Engine::Testing::MakeScratchDir("gm-kill");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child is the app: its own fault server, its own world on the shared store.
        {
            Engine::Testing::TestHttpServer server;
            server.SetReply("/updatePlayerProgress", {.status = 500, .body = R"({"ServerReturnCode":-1})"});
            Engine::Testing::TestWorld w;
            PlayerPrefs::Open(dir);
            Engine::Application::SetReachabilityOverride(Engine::NetworkReachability::ReachableViaLocalAreaNetwork);
            server.SetReply("/initialize", {.body = GmReportingTest::HandshakeBody()});
            PlayedBefore(9);
            Host(server.baseUrl());
            bool ok = w.RunUntil([] { return ZalGm::IsInitialized(); }, 5);
            if (ok) {
                ZalGm::PlayerProgress->StartProgress();
                w.clock().Advance(20);
                ZalGm::PlayerProgress->StopProgress(1);
                ok = w.RunUntil([&] { return server.RequestCount("/updatePlayerProgress") == 1; }, 5);
                w.RunFor(0.5); // the failed answer has been read
                ok = ok && PlayerPrefs::HasKey("gmPlayerProgressInFlight");
            }
            if (ok) raise(SIGKILL);
        }
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child ended with " << status;

    StartService();
    world = std::make_unique<Engine::Testing::TestWorld>();
    PlayerPrefs::Open(dir);
    Engine::Application::SetReachabilityOverride(Engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    logs = std::make_unique<Engine::LogCapture>();
    StartOnline(gm->BaseUrl());
    ASSERT_TRUE(RunUntil([&] { return gm->Count("progress") == 1; }));
    auto row = gm->Rows("progress")[0];
    EXPECT_EQ(row["step_name"], "L009");
    EXPECT_EQ(row["step_duration"], 20);
    StopApp();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// A record finished while a batch waits for its retry does not join it: the resend (at once, and
// after a restart) is the same batch with the same key, and the record follows in a batch of its
// own with a new key.
TEST_F(ProgressTest, ARetriedBatchStaysTheSameAcrossNewRecordsAndARestart) {
    fake.SetReply("/updatePlayerProgress", {.status = 500, .body = R"({"ServerReturnCode":-1})"});
    FakeHandshake();
    PlayedBefore(3);
    StartOnline(fake.baseUrl());
    Progress().StartProgress();
    world->clock().Advance(5);
    Progress().StopProgress(0); // batch 1: L003 failed in 5 s
    ASSERT_TRUE(RunUntilRequests("/updatePlayerProgress", 1));
    world->RunFor(0.2);
    const std::string first = UploadKey(0);
    ASSERT_TRUE(IsKey(first));

    Progress().StartProgress();
    world->clock().Advance(4);
    Progress().StopProgress(0); // retry pending: same step and outcome, not merged into batch 1
    ASSERT_TRUE(RunUntilRequests("/updatePlayerProgress", 2));
    world->RunFor(0.2);
    EXPECT_EQ(Upload(1), nlohmann::json::array({Record("L003", 1, 5, 0)}));
    EXPECT_EQ(UploadKey(1), first);
    auto inFlight = nlohmann::json::parse(PlayerPrefs::GetString(InFlightKey));
    EXPECT_EQ(inFlight["uploadId"], first);
    EXPECT_EQ(inFlight["progress"]["m_keys"], nlohmann::json::array({"L0030"}));
    EXPECT_EQ(inFlight["progress"]["m_values"][0]["stepDuration"], 5);
    auto next = nlohmann::json::parse(PlayerPrefs::GetString("gmPlayerProgress")); // the stored form as before
    EXPECT_EQ(next["m_keys"], nlohmann::json::array({"L0030"}));
    EXPECT_EQ(next["m_values"][0]["stepDuration"], 4);

    StopApp(); // ends before the retry; the next start sends batch 1 again, then the new record
    fake.SetReply("/updatePlayerProgress", {});
    fake.ClearRequests();
    StartApp();
    StartOnline(fake.baseUrl());
    ASSERT_TRUE(RunUntilRequests("/updatePlayerProgress", 2));
    world->RunFor(0.5);
    EXPECT_EQ(FakeCount("/updatePlayerProgress"), 2u);
    EXPECT_EQ(Upload(0), nlohmann::json::array({Record("L003", 1, 5, 0)}));
    EXPECT_EQ(UploadKey(0), first);
    EXPECT_EQ(Upload(1), nlohmann::json::array({Record("L003", 1, 4, 0)}));
    EXPECT_TRUE(IsKey(UploadKey(1)));
    EXPECT_NE(UploadKey(1), first);
    EXPECT_FALSE(PlayerPrefs::HasKey(InFlightKey));
    EXPECT_FALSE(PlayerPrefs::HasKey("gmPlayerProgress"));
}

// The fault the key is for: the service stored a batch but its answer never arrived. The client
// sends the batch again after a restart; the service recognises the key and stores nothing more,
// and the client is done with the batch.
TEST_F(ProgressTest, ABatchWhoseAnswerWasLostIsStoredOnce) {
    StartService();
    StartOnline(gm->BaseUrl()); // the service knows the player
    const int64_t player = ZalGm::PlayerId;
    world->RunFor(0.5);
    StopApp();

    // The next run's upload reaches the service, but the client only sees a failure.
    fake.SetReply("/updatePlayerProgress", {.status = 500, .body = R"({"ServerReturnCode":-1})"});
    FakeHandshake(R"({"trackProgress":true})", player);
    StartApp();
    PlayedBefore(12);
    StartOnline(fake.baseUrl());
    Progress().StartProgress();
    world->clock().Advance(30);
    Progress().StopProgress(1);
    ASSERT_TRUE(RunUntilRequests("/updatePlayerProgress", 1));
    world->RunFor(0.2);
    auto sent = fake.Requests("/updatePlayerProgress")[0];
    Engine::FormFields replay;
    for (const auto& name : sent.FieldNames()) replay.emplace_back(name, sent.Field(name));
    auto stored = Engine::Http::PostForm(gm->BaseUrl() + "/updatePlayerProgress", replay);
    ASSERT_TRUE(RunUntil([&] { return stored->isDone(); }));
    ASSERT_EQ(stored->status(), 200);
    ASSERT_EQ(gm->Count("progress"), 1u);

    StopApp();
    StartApp();
    StartOnline(gm->BaseUrl());
    ASSERT_TRUE(RunUntil([&] { return !PlayerPrefs::HasKey(InFlightKey); }));
    world->RunFor(0.5);
    EXPECT_EQ(gm->Count("progress"), 1u);
    EXPECT_EQ(gm->Count("progress_uploads"), 1u);
    auto row = gm->Rows("progress")[0];
    EXPECT_EQ(row["step_name"], "L012");
    EXPECT_EQ(row["step_duration"], 30);
    EXPECT_FALSE(PlayerPrefs::HasKey("gmPlayerProgress"));
    EXPECT_EQ(LogCount("UpdatePlayerProgress REJECTED!"), 0);
}

// What a start finds under "gmPlayerProgressInFlight": a readable batch goes first with its key; a
// batch whose key cannot be read goes with a new key that is stored at once (so every later start
// sends that one); a text that is no batch is dropped with one line.
TEST_F(ProgressTest, AStoredBatchIsSentWithTheKeyItWasStoredWith) {
    const std::string records =
        R"({"m_keys":["L0051"],"m_values":[{"stepName":"L005","stepCount":1,"stepDuration":9,"status":1}]})";
    const std::string key = "00112233445566778899aabbccddeeff";
    struct Case { const char* what; std::string stored; bool sent; bool sameKey; const char* logged; };
    const Case cases[] = {
        {"readable", R"({"uploadId":")" + key + R"(","progress":)" + records + "}", true, true, nullptr},
        {"key not hex", R"({"uploadId":"xyz","progress":)" + records + "}", true, false,
         "Stored upload key of player progress can NOT be read"},
        {"no key", R"({"progress":)" + records + "}", true, false, "Stored upload key of player progress can NOT be read"},
        {"no records", R"({"uploadId":")" + key + R"(","progress":{"m_keys":[],"m_values":[]}})", false, false,
         "Stored player progress upload can NOT be read"},
        {"not JSON", "{\"uploadId\":", false, false, "Stored player progress upload can NOT be read"},
    };
    FakeHandshake();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.SetReply("/updatePlayerProgress", {.status = 500, .body = R"({"ServerReturnCode":-1})"});
        fake.ClearRequests();
        StopApp();
        StartApp();
        PlayedBefore(6);
        PlayerPrefs::SetString(InFlightKey, c.stored);
        StartOnline(fake.baseUrl());
        world->RunFor(0.5);
        if (c.logged) {
            EXPECT_EQ(LogCount(c.logged), 1);
        }
        ASSERT_EQ(FakeCount("/updatePlayerProgress"), c.sent ? 1u : 0u);
        if (!c.sent) {
            EXPECT_FALSE(PlayerPrefs::HasKey(InFlightKey));
            continue;
        }
        EXPECT_EQ(Upload(0), nlohmann::json::array({Record("L005", 1, 9, 1)}));
        const std::string first = UploadKey(0);
        EXPECT_TRUE(IsKey(first));
        EXPECT_EQ(first == key, c.sameKey);
        // The next start sends the same key again, whatever it was.
        StopApp();
        fake.ClearRequests();
        StartApp();
        StartOnline(fake.baseUrl());
        ASSERT_TRUE(RunUntilRequests("/updatePlayerProgress", 1));
        EXPECT_EQ(UploadKey(0), first);
        PlayerPrefs::DeleteKey(InFlightKey);
    }
}

// The two writes that freeze a batch (store it, drop the stored copy of its records) are not one:
// a process stopped between them leaves both. The batch names the copy it replaces, so the next
// start drops that copy instead of sending its records twice; a copy of other records is sent.
TEST_F(ProgressTest, AStopWhileABatchIsFrozenSendsNoRecordTwice) {
    const std::string copy =
        R"({"m_keys":["L0071"],"m_values":[{"stepName":"L007","stepCount":1,"stepDuration":14,"status":1}]})";
    const std::string other =
        R"({"m_keys":["L0080"],"m_values":[{"stepName":"L008","stepCount":1,"stepDuration":6,"status":0}]})";
    const std::string key = "0f1e2d3c4b5a69780f1e2d3c4b5a6978";
    auto batch = [&](const std::string& replaces) {
        nlohmann::json b = {{"uploadId", key}, {"progress", nlohmann::json::parse(copy)}};
        if (!replaces.empty()) b["replaces"] = replaces;
        return b.dump();
    };
    struct Case { const char* what; std::string inFlight, finished; size_t uploads; };
    const Case cases[] = {
        {"stopped between the two writes", batch(copy), copy, 1},
        {"the copy went, the name stayed", batch(copy), "", 1},
        {"a later copy of other records", batch(copy), other, 2},
        {"after both writes, other records waiting", batch(""), other, 2},
    };
    FakeHandshake();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.ClearRequests();
        StopApp();
        StartApp();
        PlayedBefore(9);
        PlayerPrefs::SetString(InFlightKey, c.inFlight);
        if (!c.finished.empty()) PlayerPrefs::SetString("gmPlayerProgress", c.finished);
        StartOnline(fake.baseUrl());
        ASSERT_TRUE(RunUntilRequests("/updatePlayerProgress", c.uploads));
        world->RunFor(0.5);
        ASSERT_EQ(FakeCount("/updatePlayerProgress"), c.uploads);
        EXPECT_EQ(Upload(0), nlohmann::json::array({Record("L007", 1, 14, 1)}));
        EXPECT_EQ(UploadKey(0), key);
        if (c.uploads == 2) {
            EXPECT_EQ(Upload(1), nlohmann::json::array({Record("L008", 1, 6, 0)}));
            EXPECT_NE(UploadKey(1), key);
        }
        EXPECT_FALSE(PlayerPrefs::HasKey(InFlightKey));
        EXPECT_FALSE(PlayerPrefs::HasKey("gmPlayerProgress"));
    }
}

// A record that finishes while an upload waits for its answer does not join it, and is stored at
// once: a quit before the answer (the first upload still in flight, or a failed batch being sent
// again) loses none. The next start sends the batch again with its key, then the record; the
// service holds each once.
TEST_F(ProgressTest, ARecordFinishedDuringAnUploadSurvivesAQuitBeforeTheAnswer) {
    struct Case { const char* what; int level; bool firstFails; };
    const Case cases[] = {
        {"the first upload in flight", 3, false},
        {"a failed batch sent again", 7, true},
    };
    StartService();
    FakeHandshake();
    size_t rows = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartApp();
        fake.ClearRequests();
        const TestReply hangs{.delaySeconds = 3}; // answered only after the quit
        fake.SetReply("/updatePlayerProgress",
                      c.firstFails ? TestReply{.status = 500, .body = R"({"ServerReturnCode":-1})"} : hangs);
        PlayedBefore(c.level);
        StartOnline(fake.baseUrl());
        Progress().StartProgress();
        world->clock().Advance(5);
        Progress().StopProgress(0); // the batch: this level failed in 5 s
        ASSERT_TRUE(RunUntilRequests("/updatePlayerProgress", 1));
        if (c.firstFails) {
            world->RunFor(0.2); // failed: kept, the retry pending
            fake.SetReply("/updatePlayerProgress", hangs);
        }
        Progress().StartProgress();
        world->clock().Advance(4);
        Progress().StopProgress(1); // the same level won in 4 s: not in the batch
        if (c.firstFails) { // the batch again, at once
            ASSERT_TRUE(RunUntilRequests("/updatePlayerProgress", 2));
        }
        world->Step();
        world->runtime().SendQuit();
        StopApp();

        StartApp();
        StartOnline(gm->BaseUrl());
        rows += 2;
        ASSERT_TRUE(RunUntil([&] { return gm->Count("progress") >= rows; }));
        world->RunFor(0.5);
        EXPECT_EQ(gm->Count("progress"), rows);
        std::multiset<std::tuple<std::string, int, int>> stored;
        for (auto& row : gm->Rows("progress"))
            if (row["step_name"] == Models::LevelStepName(c.level))
                stored.insert({row["step_name"].get<std::string>(), row["status"].get<int>(), row["step_duration"].get<int>()});
        EXPECT_EQ(stored, (std::multiset<std::tuple<std::string, int, int>>{{Models::LevelStepName(c.level), 0, 5},
                                                                             {Models::LevelStepName(c.level), 1, 4}}));
        EXPECT_FALSE(PlayerPrefs::HasKey(InFlightKey));
        EXPECT_FALSE(PlayerPrefs::HasKey("gmPlayerProgress"));
        StopApp();
    }
}

// The preference store could not use its directory at start-up, and a second into the first level
// it finds a saved game there (progress level 9). The saved game wins, and the level being played
// counts as its level 9, as it does for the player's level: its stop sends L009 and advances the
// stored level to 10, instead of finding no running L009 and losing the record and the advance.
TEST_F(ProgressTest, ASavedGameFoundLateTakesTheRunningLevelAsItsOwn) {
    StopApp();
    const auto scratch = Engine::Testing::MakeScratchDir("gm-saved-late");
    const auto saved = scratch / "saved";
    const auto blocker = scratch / "not-a-dir";
    ASSERT_TRUE(PlayerPrefs::Open(saved));
    PlayedBefore(9);
    PlayerPrefs::Close();
    std::ofstream(blocker) << "x";
    world = std::make_unique<Engine::Testing::TestWorld>();
    ASSERT_TRUE(PlayerPrefs::OpenWhenUsable(blocker / "data"));
    ASSERT_TRUE(PlayerPrefs::IsWaitingForDirectory());
    Engine::Application::SetReachabilityOverride(Engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    logs = std::make_unique<Engine::LogCapture>();
    FakeHandshake();
    StartOnline(fake.baseUrl());
    Progress().StartProgress(); // a first start as far as the run knows: GameStart, then L001
    ASSERT_TRUE(RunUntilRequests("/updatePlayerProgress", 1));
    EXPECT_EQ(Upload(0)[0]["stepName"], "GameStart");
    world->clock().Advance(6);

    std::filesystem::remove(blocker);
    std::filesystem::create_directory(blocker);
    std::filesystem::rename(saved, blocker / "data");
    world->RunFor(1.1);
    ASSERT_FALSE(PlayerPrefs::IsWaitingForDirectory());
    EXPECT_EQ(Progress().ProgressLevelValue(), 9);
    Progress().StopProgress(1);
    ASSERT_TRUE(RunUntilRequests("/updatePlayerProgress", 2));
    auto record = Upload(1);
    ASSERT_EQ(record.size(), 1u);
    EXPECT_EQ(record[0]["stepName"], "L009");
    EXPECT_EQ(record[0]["status"], 1);
    EXPECT_GE(record[0]["stepDuration"].get<int>(), 6); // the time of the level played, kept
    EXPECT_EQ(Progress().ProgressLevelValue(), 10);
    EXPECT_EQ(Progress().NonFinalized().Count(), 0u);
    StopApp();
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
}

TEST_F(ProgressTest, PersistentStepsAreStoredOnPauseAndContinueAfterARestart) {
    FakeHandshake();
    PlayedBefore(2);
    StartOnline(fake.baseUrl(), /*persistentProgress=*/true);
    Progress().StartProgress();
    world->clock().Advance(11);
    world->runtime().SendPause(true);
    world->clock().Advance(100); // paused time does not count
    auto stored = nlohmann::json::parse(PlayerPrefs::GetString("gmNonFinalizedPlayerProgress"));
    EXPECT_EQ(stored["m_keys"], nlohmann::json::array({"L002"}));
    EXPECT_EQ(stored["m_values"][0]["stepDuration"], 11);

    StopApp();
    StartApp();
    StartOnline(fake.baseUrl(), true);
    Progress().StartProgress(); // the restored step continues
    world->clock().Advance(4);
    Progress().StopProgress(1);
    ASSERT_TRUE(RunUntilRequests("/updatePlayerProgress", 1));
    EXPECT_EQ(Upload(0), nlohmann::json::array({Record("L002", 1, 15, 1)}));
    // The finished step is not stored as running any more.
    StopApp();
    StartApp();
    Host(fake.baseUrl(), true);
    EXPECT_FALSE(Progress().NonFinalized().ContainsKey("L002"));
}

TEST_F(ProgressTest, FocusLossPausesRunningStepsWithoutPersistence) {
    FakeHandshake();
    PlayedBefore(4);
    StartOnline(fake.baseUrl());
    Progress().StartProgress();
    world->clock().Advance(2);
    world->runtime().SendFocus(false);
    world->clock().Advance(50);
    world->runtime().SendFocus(true);
    world->clock().Advance(3);
    Progress().StopProgress(0);
    ASSERT_TRUE(RunUntilRequests("/updatePlayerProgress", 1));
    EXPECT_EQ(Upload(0), nlohmann::json::array({Record("L004", 1, 5, 0)}));
    EXPECT_FALSE(PlayerPrefs::HasKey("gmNonFinalizedPlayerProgress"));
}

TEST_F(ProgressTest, RecordsBeforeTheHandshakeWaitAndTrackingSwitchedOffDiscardsThem) {
    // No handshake answer yet: the record is stored and sent once the handshake succeeds.
    fake.SetReply("/initialize", {.status = 500, .body = R"({"ServerReturnCode":-1})"});
    PlayedBefore(6);
    Host(fake.baseUrl());
    world->RunFor(0.5);
    Progress().StartProgress();
    Progress().StopProgress(1);
    world->RunFor(0.5);
    EXPECT_EQ(LogCount("ZalGm is NOT Initialized yet!"), 1);
    EXPECT_TRUE(PlayerPrefs::HasKey("gmPlayerProgress"));
    FakeHandshake(R"({"trackProgress":false})");
    ASSERT_TRUE(RunUntil([] { return ZalGm::IsInitialized(); }, 15));
    world->RunFor(0.5);
    EXPECT_EQ(LogCount("Player Progress is disabled in GM. Please enable it."), 1);
    EXPECT_EQ(FakeCount("/updatePlayerProgress"), 0u);
    EXPECT_FALSE(PlayerPrefs::HasKey("gmPlayerProgress"));
}

TEST_F(ProgressTest, PersistentStepsAreStoredOnQuit) {
    FakeHandshake();
    PlayedBefore(8);
    StartOnline(fake.baseUrl(), /*persistentProgress=*/true);
    Progress().StartProgress();
    world->clock().Advance(9);
    world->runtime().SendQuit();
    StopApp();
    StartApp();
    StartOnline(fake.baseUrl(), true);
    Progress().StartProgress();
    world->clock().Advance(1);
    Progress().StopProgress(0);
    ASSERT_TRUE(RunUntilRequests("/updatePlayerProgress", 1));
    EXPECT_EQ(Upload(0), nlohmann::json::array({Record("L008", 1, 10, 0)}));
}

// The level loop as the game flow drives it, against the service: progress records per level with
// their outcome, and session entries every 30 s of game time and on pause, each stored once and
// confirmed.
TEST_F(ProgressTest, ALevelLoopIsReportedInFull) {
    StartApp(0.05);
    StartService();
    StartOnline(gm->BaseUrl());
    const int outcomes[] = {1, 0, 1, 1, 0, 1};
    for (int status : outcomes) {
        Progress().StartProgress();
        world->RunFor(20);
        Progress().StopProgress(status);
        world->RunFor(1);
    }
    world->runtime().SendPause(true);
    ASSERT_TRUE(RunUntil([&] { return gm->Count("progress") == 7 && gm->Count("session_entries") == 5; }));
    world->RunFor(1);

    std::vector<std::pair<std::string, int>> records;
    for (auto& r : gm->Rows("progress")) {
        records.emplace_back(r["step_name"].get<std::string>(), r["status"].get<int>());
        EXPECT_EQ(r["step_count"], 1);
        if (r["step_name"] != "GameStart") {
            EXPECT_EQ(r["step_duration"], 20);
        }
    }
    EXPECT_EQ(records, (std::vector<std::pair<std::string, int>>{
                           {"GameStart", 1}, {"L001", 1}, {"L002", 0}, {"L002", 1}, {"L003", 1}, {"L004", 0}, {"L004", 1}}));
    EXPECT_EQ(PlayerPrefs::GetInt("gmProgressLevel", 0), 5);

    auto entries = gm->Rows("session_entries");
    std::set<std::string> keys;
    int total = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        keys.insert(entries[i]["entry_key"].get<std::string>());
        total += entries[i]["duration"].get<int>();
        if (i < 4) {
            EXPECT_EQ(entries[i]["duration"], 30);
        }
        EXPECT_FALSE(entries[i]["confirmed_ms"].is_null());
    }
    EXPECT_EQ(keys.size(), 5u);
    EXPECT_NEAR(total, 126.0, 1.0); // every second in the foreground since the host was ready
    EXPECT_EQ(PlayerPrefs::GetString("gmUpdatedSessionDataKeys", "x"), "");
}
