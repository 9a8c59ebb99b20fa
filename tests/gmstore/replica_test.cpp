// gm-server replicas on one PostgreSQL database, as real processes talking HTTP on loopback: a
// client alternating between two replicas, a replica killed mid-burst, the database stopped and
// started under load.
#include <gtest/gtest.h>
#include <httplib.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "StoreTestSupport.h"
#include "support/ProcessRun.h"
#include "support/TestWorld.h"

using namespace GmService;
using namespace GmService::Testing;
using nlohmann::json;
using Fields = std::vector<std::pair<std::string, std::string>>;

namespace {

struct Game {
    int64_t id = 0;
    std::string secret;
};

// The replicas are started with the same file, so they know the first game's id and secret read
// here.
Game SampleGame() {
    std::ifstream in(GM_SERVER_SAMPLE_CONFIG_FILE);
    json config = json::parse(in);
    return {config["games"][0]["gameId"].get<int64_t>(), config["games"][0]["secretKey"].get<std::string>()};
}

// One gm-server process.
class Replica {
public:
    // Port 0 lets the system pick a free port, so replicas can run side by side. The constructor
    // returns once the child has named its port; the 30 is the length of the text before the
    // number, and atoi stops after the digits. If the line does not come the port stays 0, which
    // the tests check before going on.
    Replica(const std::string& db, const std::string& name)
        : _name(name),
          _child(GM_SERVER_BINARY, {"--config", GM_SERVER_SAMPLE_CONFIG_FILE, "--port", "0", "--db", db, "--workers", "4",
                                    "--io-threads", "2", "--console-port", "0", "--quiet"}) {
        // Up to the line that names the port.
        if (auto line = _child.WaitForLine("listening on http://127.0.0.1:"))
            _port = std::atoi(line->c_str() + line->find("listening on http://127.0.0.1:") + 30);
    }
    ~Replica() { Kill(SIGTERM); }
    int port() const { return _port; }
    // Waits for the process to end, so it is gone when this returns. The destructor calls it too,
    // also after a test has already killed the replica.
    void Kill(int sig) {
        _child.Signal(sig);
        _child.Wait();
    }
    bool Alive() { return _child.Running(); }
    std::string Output() const { return _name + ": " + _child.Output(); }

private:
    std::string _name;
    Engine::Testing::ChildProcess _child;
    int _port = 0;
};

// {"a","1"} and {"b","2"} give "a=1&b=2". Names and values are both encoded, so that an "&" or "="
// inside a JSON value or a receipt does not split a field.
std::string Encode(const Fields& fields) {
    std::string out;
    for (auto& [k, v] : fields) {
        if (!out.empty()) out += '&';
        out += httplib::detail::encode_query_param(k) + "=" + httplib::detail::encode_query_param(v);
    }
    return out;
}

// A client of one replica: one keep-alive connection.
struct Client {
    Game game;
    httplib::Client http;
    Client(const Game& g, int port) : game(g), http("127.0.0.1", port) {
        // The timeouts are in seconds: a request left unanswered fails in the end and counts as no
        // answer, instead of blocking its thread for good.
        http.set_connection_timeout(5);
        http.set_read_timeout(20);
    }
    // The answer's JSON, or nothing when the request did not get one (connection refused …).
    std::optional<json> Post(const std::string& endpoint, const Fields& fields) {
        // The fields common to all requests come first, then the caller's own.
        Fields all = {{"clientApiVersion", "1.2"}, {"secretKey", game.secret}, {"gameId", std::to_string(game.id)}};
        all.insert(all.end(), fields.begin(), fields.end());
        auto r = http.Post("/" + endpoint, Encode(all), "application/x-www-form-urlencoded");
        if (!r) return std::nullopt;
        // With `false` a malformed body gives a discarded value instead of an exception, which
        // would end the whole process if it left a client thread.
        json body = json::parse(r->body, nullptr, false);
        if (body.is_discarded()) return std::nullopt;
        return body;
    }
};

// No answer is a refusal, and so is an object without a return code, through the default of -99.
// The answer has to be a JSON object, since value() throws on other kinds.
bool Accepted(const std::optional<json>& a) { return a && a->value("ServerReturnCode", -99) == 0; }

// Gives each test a fresh database on the shared cluster. The fixture outlives the test body, so
// replicas declared there have stopped before the database is dropped.
class ReplicaTest : public ::testing::Test {
protected:
    void SetUp() override {
        _db = MakeTestDb("postgresql");
        ASSERT_TRUE(_db);
        _game = SampleGame();
    }
    // Reads through a store opened directly on the database, not through a replica, so it sees
    // what was committed rather than what a server claims. An open that fails gives an empty
    // array.
    json Rows(const std::string& sql) {
        std::string error;
        auto store = OpenStore(_db->spec, {}, error);
        EXPECT_TRUE(store) << error;
        if (!store) return json::array();
        return store->Query(sql).value;
    }
    std::unique_ptr<TestDb> _db;
    Game _game;
};

TEST_F(ReplicaTest, AClientAlternatingBetweenTwoReplicasKeepsOnePlayerAndEveryRecordOnce) {
    Replica a(_db->spec, "A"), b(_db->spec, "B");
    ASSERT_GT(a.port(), 0) << a.Output();
    ASSERT_GT(b.port(), 0) << b.Output();
    constexpr int kThreads = 8, kDevices = 10;
    std::atomic<int> wrong{0};
    std::mutex mutex;
    std::set<int64_t> paymentIds;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Each thread has a client for each replica and its own device names, so the only race
            // for a device is between its two handshakes.
            Client ca(_game, a.port()), cb(_game, b.port());
            for (int d = 0; d < kDevices; ++d) {
                std::string device = "device-" + std::to_string(t) + "-" + std::to_string(d);
                // The first handshake reaches both replicas at the same moment.
                auto fa = std::async(std::launch::async, [&] { return ca.Post("initialize", {{"deviceId", device}}); });
                auto ib = cb.Post("initialize", {{"deviceId", device}});
                // Has to come before `ca` is used again below, as the other thread is still
                // posting through it until then.
                auto ia = fa.get();
                // Both replicas must name the same player and group. Without a common player the
                // remaining requests would mean nothing, so the device is counted as wrong and
                // skipped.
                if (!Accepted(ia) || !Accepted(ib) || (*ia)["playerId"] != (*ib)["playerId"] ||
                    (*ia)["abTestGroup"] != (*ib)["abTestGroup"]) {
                    ++wrong;
                    continue;
                }
                std::string pid = std::to_string((*ia)["playerId"].get<int64_t>());
                json progress = json::array();
                // Three records with different step names and counts 1 to 3, so none can be merged
                // with another.
                for (int s = 0; s < 3; ++s)
                    progress.push_back({{"stepName", "level_" + std::to_string(s)}, {"stepCount", s + 1},
                                        {"stepDuration", 10.5}, {"status", 1}});
                // Two entries whose keys are the player id with "_30" and "_60".
                json sessions = {{"impressionDataList",
                                  {{{"k", pid + "_30"}, {"d", 30}, {"i", "{}"}}, {{"k", pid + "_60"}, {"d", 30}, {"i", "{}"}}}}};
                // The && chain sends these in order and stops at the first refusal. The same
                // session data goes to B and then to A, where the repeated keys must not add rows,
                // and only then are both keys confirmed.
                bool ok = Accepted(ca.Post("updatePlayerProgress", {{"playerId", pid}, {"progress", progress.dump()}})) &&
                          Accepted(cb.Post("updateSessionData", {{"playerId", pid}, {"sessionData", sessions.dump()}})) &&
                          Accepted(ca.Post("updateSessionData", {{"playerId", pid}, {"sessionData", sessions.dump()}})) &&
                          Accepted(ca.Post("updateSessionDataSuccess", {{"playerId", pid}, {"keys", pid + "_30," + pid + "_60"}}));
                // One payment through each replica, with receipts ending in "-a" and "-b", so a
                // device has two different payments.
                for (Client* c : {&ca, &cb}) {
                    auto pay = c->Post("payment", {{"playerId", pid}, {"isSubscription", "0"}, {"receipt", device + (c == &ca ? "-a" : "-b")},
                                                   {"price", "0.99"}, {"currency", "EUR"}, {"userInitiated", "1"}});
                    ok = ok && Accepted(pay) && pay->contains("paymentId");
                    // Once something was refused `ok` stays false, so a missing answer is not read
                    // here.
                    if (ok) {
                        std::lock_guard lock(mutex);
                        paymentIds.insert((*pay)["paymentId"].get<int64_t>());
                    }
                }
                if (!ok) ++wrong;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong, 0) << a.Output() << b.Output();
    constexpr int kAll = kThreads * kDevices;
    // One query returns all the counts in one row, so a mismatch prints the whole picture at once.
    auto counts = Rows("SELECT (SELECT COUNT(*) FROM players) AS players, (SELECT COUNT(*) FROM devices) AS devices, "
                       "(SELECT SUM(init_count) FROM players) AS inits, (SELECT COUNT(*) FROM progress) AS progress, "
                       "(SELECT COUNT(*) FROM session_entries) AS entries, "
                       "(SELECT COUNT(*) FROM session_entries WHERE confirmed_ms IS NOT NULL) AS confirmed, "
                       "(SELECT COUNT(*) FROM payments) AS payments, "
                       "(SELECT COUNT(DISTINCT receipt) FROM payments) AS receipts");
    ASSERT_EQ(counts.size(), 1u);
    // With 8 threads and 10 devices kAll is 80. Two handshakes per device give 160 inits, three
    // records give 240 progress rows, and two keys give 160 entries although they were sent twice.
    EXPECT_EQ(counts[0], (json{{"players", kAll}, {"devices", kAll}, {"inits", 2 * kAll}, {"progress", 3 * kAll},
                               {"entries", 2 * kAll}, {"confirmed", 2 * kAll}, {"payments", 2 * kAll},
                               {"receipts", 2 * kAll}}));
    // The ids were gathered in a set, so 160 of them means that the two replicas never gave out
    // the same one.
    EXPECT_EQ(paymentIds.size(), static_cast<size_t>(2 * kAll));
}

TEST_F(ReplicaTest, AReplicaKilledMidBurstLosesNoAcknowledgedWrite) {
    Replica a(_db->spec, "A"), b(_db->spec, "B");
    ASSERT_GT(a.port(), 0) << a.Output();
    ASSERT_GT(b.port(), 0) << b.Output();
    std::mutex mutex;
    std::map<int64_t, std::string> acked;
    std::atomic<bool> killed{false};
    std::atomic<int> acksAfterKill{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            Client ca(_game, a.port()), cb(_game, b.port());
            // The player is created through B, the replica that stays up.
            auto init = cb.Post("initialize", {{"deviceId", "burst-" + std::to_string(t)}});
            if (!Accepted(init)) return;
            std::string pid = std::to_string((*init)["playerId"].get<int64_t>());
            // Ends once 400 payments were acknowledged after the kill; the limit of 20000 ends it
            // when the surviving replica stops answering.
            for (int i = 0; i < 20000 && acksAfterKill < 400; ++i) {
                std::string receipt = "r-" + std::to_string(t) + "-" + std::to_string(i);
                // Odd payments go to A and even ones to B. After the kill the odd ones get no
                // answer and the loop moves on.
                Client& c = i % 2 ? ca : cb;
                auto pay = c.Post("payment", {{"playerId", pid}, {"isSubscription", "0"}, {"receipt", receipt},
                                              {"userInitiated", "0"}});
                // The receipt is not sent again, so a duplicate in the database could not be
                // blamed on a second request from here.
                if (!Accepted(pay)) continue;
                std::lock_guard lock(mutex);
                acked[(*pay)["paymentId"].get<int64_t>()] = receipt;
                // Comes before the kill below, so the acknowledgement that triggers the kill is
                // not itself counted.
                if (killed) ++acksAfterKill;
                if (!killed && acked.size() >= 400) {
                    // The mutex is still held, so just one thread can get here before `killed` is
                    // set.
                    a.Kill(SIGKILL);
                    killed = true;
                }
            }
        });
    for (auto& t : threads) t.join();
    // Without a kill the checks below would prove nothing.
    ASSERT_TRUE(killed);
    EXPECT_GE(acksAfterKill, 400) << b.Output();   // the other replica went on serving
    std::map<int64_t, std::string> stored;
    std::map<std::string, int> perReceipt;
    for (auto& r : Rows("SELECT id, receipt FROM payments")) {
        stored[r["id"].get<int64_t>()] = r["receipt"].get<std::string>();
        ++perReceipt[r["receipt"].get<std::string>()];
    }
    size_t missing = 0, duplicated = 0;
    // Only acknowledged payments are looked up: the killed replica may have committed one whose
    // answer never left it.
    for (auto& [id, receipt] : acked)
        if (!stored.count(id) || stored[id] != receipt) ++missing;
    for (auto& [receipt, n] : perReceipt)
        if (n > 1) ++duplicated;
    EXPECT_EQ(missing, 0u) << "of " << acked.size();
    EXPECT_EQ(duplicated, 0u);
}

// The database stops under load and starts again: the replica answers "retry" (-1) meanwhile,
// stays up, and serves again by itself; nothing it acknowledged is lost.
TEST_F(ReplicaTest, DatabaseStoppedUnderLoadGetsRetryAnswersThenRecovers) {
    PrivateCluster cluster;
    ASSERT_TRUE(cluster.Start());
    std::string url = cluster.url();
    // Declared after the cluster, so the replica stops before its database is removed.
    Replica a(url, "A");
    ASSERT_GT(a.port(), 0) << a.Output();

    std::mutex mutex;
    std::map<int64_t, std::string> acked;
    std::atomic<int> retries{0}, other{0}, acksAfterRestart{0};
    std::atomic<bool> restarted{false}, stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            Client c(_game, a.port());
            auto init = c.Post("initialize", {{"deviceId", "fault-" + std::to_string(t)}});
            // The database is still up at this point, so a refusal counts as an unexpected answer,
            // and the thread has no player to pay for.
            if (!Accepted(init)) { ++other; return; }
            std::string pid = std::to_string((*init)["playerId"].get<int64_t>());
            for (int i = 0; !stop && i < 1000000; ++i) {
                std::string receipt = "r-" + std::to_string(t) + "-" + std::to_string(i);
                auto pay = c.Post("payment", {{"playerId", pid}, {"isSubscription", "0"}, {"receipt", receipt},
                                              {"userInitiated", "0"}});
                // Only an answer with code -1 counts as a retry. Any other code, and no answer at
                // all, goes to `other`, which has to end at 0.
                if (!Accepted(pay)) {
                    (pay && (*pay)["ServerReturnCode"] == -1 ? retries : other)++;
                    continue;
                }
                std::lock_guard lock(mutex);
                acked[(*pay)["paymentId"].get<int64_t>()] = receipt;
                if (restarted) ++acksAfterRestart;
            }
        });
    // EXPECT rather than ASSERT up to the joins: returning early would destroy running threads,
    // which ends the process.
    EXPECT_TRUE(WaitUntil([&] { std::lock_guard l(mutex); return acked.size() >= 200; }, 30));
    cluster.Stop();
    EXPECT_TRUE(WaitUntil([&] { return retries >= 50; }, 30));
    httplib::Client health("127.0.0.1", a.port());
    auto down = health.Get("/healthz");   // (no ASSERT while the client threads run)
    // The health check has to be answered, which shows the replica itself is up, but with a status
    // other than 200.
    EXPECT_TRUE(down && down->status != 200);
    // Set before the start, so no payment acknowledged after it goes uncounted.
    restarted = true;
    cluster.Start();
    EXPECT_TRUE(WaitUntil([&] { return acksAfterRestart >= 200; }, 60)) << a.Output();
    stop = true;
    for (auto& t : threads) t.join();
    EXPECT_TRUE(a.Alive());
    EXPECT_EQ(other, 0) << a.Output();   // while down: "retry", never another answer or a dropped connection
    auto up = health.Get("/healthz");
    ASSERT_TRUE(up);
    EXPECT_EQ(up->status, 200);

    std::string error;
    auto store = OpenStore(url, {}, error);
    ASSERT_TRUE(store) << error;
    std::map<int64_t, std::string> stored;
    for (auto& r : store->Query("SELECT id, receipt FROM payments").value)
        stored[r["id"].get<int64_t>()] = r["receipt"].get<std::string>();
    size_t missing = 0;
    for (auto& [id, receipt] : acked)
        if (!stored.count(id) || stored[id] != receipt) ++missing;
    EXPECT_EQ(missing, 0u) << "of " << acked.size();
}

// The real game against a replica whose database is down for a whole run: the game is answered
// "retry", keeps what it could not send, and sends it once the database is back.
TEST_F(ReplicaTest, TheGamesRecordsArriveOnceTheDatabaseIsBack) {
    auto dir = Engine::Testing::MakeScratchDir("gmreplica-game");
    // Declared ahead of the cluster and the replica, so the directory goes last, and also when an
    // ASSERT leaves the test early.
    struct RemoveAtEnd {
        std::filesystem::path p;
        ~RemoveAtEnd() { std::filesystem::remove_all(p); }
    } removeDir{dir};
    PrivateCluster cluster;
    ASSERT_TRUE(cluster.Start());
    std::string url = cluster.url();
    Replica replica(url, "A");
    ASSERT_GT(replica.port(), 0) << replica.Output();
    // All runs share one data directory, so what one run could not send is still there for the
    // next.
    auto play = [&](int seconds) {
        return Engine::Testing::RunProcess(GR_GATERUNNER_BIN,
                                           {"--headless", "--autoplay", "--fixed-dt", "0.0166", "--seconds",
                                            std::to_string(seconds), "--seed", "1", "--debug-log", "--gm-url",
                                            "http://127.0.0.1:" + std::to_string(replica.port()), "--data-dir",
                                            (dir / "data").string()});
    };
    // Level ends as the game logged them: (step name, won) → count.
    std::map<std::pair<std::string, int>, int64_t> ends;
    // "Level 7 won" counts under ("L007", 1) and "Level 7 lost" under ("L007", 0). Calls add up
    // over the three runs.
    auto countEnds = [&](const std::string& out) {
        std::regex re(R"(\[GameController\] : Level (\d+) (won|lost))");
        for (auto it = std::sregex_iterator(out.begin(), out.end(), re); it != std::sregex_iterator(); ++it) {
            char name[16];
            std::snprintf(name, sizeof name, "L%03d", std::stoi((*it)[1]));
            ++ends[{name, (*it)[2] == "won" ? 1 : 0}];
        }
    };

    auto first = play(60);
    ASSERT_EQ(first.exitCode, 0) << first.output;
    countEnds(first.output);
    cluster.Stop();
    auto down = play(90);
    ASSERT_EQ(down.exitCode, 0) << down.output;
    // Proves that this run really met the stopped database and was told to retry.
    EXPECT_NE(down.output.find("\"ServerReturnCode\":-1"), std::string::npos) << down.output;
    countEnds(down.output);
    cluster.Start();
    // This run also has to deliver what the previous one kept.
    auto after = play(60);
    ASSERT_EQ(after.exitCode, 0) << after.output;
    countEnds(after.output);
    EXPECT_TRUE(replica.Alive());

    std::string error;
    auto store = OpenStore(url, {}, error);
    ASSERT_TRUE(store) << error;
    auto players = store->Query("SELECT player_id FROM players").value;
    // Three runs on one data directory must still be one player.
    ASSERT_EQ(players.size(), 1u);
    int64_t player = players[0]["player_id"].get<int64_t>();
    // Every level end of the three runs is stored once (equal records may be merged: counted).
    std::map<std::pair<std::string, int>, int64_t> stored;
    for (auto& r : store->Query("SELECT step_name, status, step_count, player_id FROM progress").value) {
        EXPECT_EQ(r["player_id"], player);
        // "GameStart" is no level end and has no counterpart in `ends`. Counts are summed because
        // equal ends may share a row: rows with counts 1 and 2 match three logged ends.
        if (r["step_name"] != "GameStart") stored[{r["step_name"], r["status"].get<int>()}] += r["step_count"].get<int64_t>();
    }
    // Otherwise two empty maps would compare equal and the test would pass without a single level
    // played.
    EXPECT_FALSE(ends.empty());
    EXPECT_EQ(stored, ends);
    // The seconds played are reported (what is left of the last run waits in the game's store).
    int64_t reported = 0;
    for (auto& r : store->Query("SELECT duration FROM session_entries WHERE confirmed_ms IS NOT NULL").value)
        reported += r["duration"].get<int64_t>();
    // The first two runs, 150 s, must have been confirmed in full; more than the 210 s played
    // would mean that some time was reported twice.
    EXPECT_GE(reported, 60 + 90) << "of 210 s played";
    EXPECT_LE(reported, 210);
}

} // namespace
