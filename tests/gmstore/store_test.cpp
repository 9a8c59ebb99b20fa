// The store contract, run on every engine (one suite, parameterised by engine).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>

#include "Schema.h"
#include "StoreTestSupport.h"

using namespace GmService;
using namespace GmService::Testing;
using nlohmann::json;

namespace {

// Runs every test body once per engine, with GetParam() naming the engine, on a database made for
// that run and one open store. Tests that start threads share this single store between them.
class StoreTest : public ::testing::TestWithParam<std::string> {
protected:
    // A fatal failure here makes gtest skip the test body, so bodies may use _store without
    // checking it. TearDown still runs, with whatever was set by then.
    void SetUp() override {
        _db = MakeTestDb(GetParam());
        ASSERT_TRUE(_db);
        _store = OpenOrFail(*_db);
        ASSERT_TRUE(_store);
    }
    // The store goes before the database it has open, the reverse of SetUp. A test may have reset
    // _store itself already; a second reset does nothing.
    void TearDown() override {
        _store.reset();
        _db.reset();
    }
    // Uses EXPECT because gtest's ASSERT macros return void and this function returns a value.
    // After a failed query the caller therefore carries on with whatever the result holds.
    json Rows(const std::string& sql, const std::vector<SqlValue>& args = {}) {
        auto r = _store->Query(sql, args);
        EXPECT_TRUE(r.ok()) << sql;
        return r.value;
    }
    // Placeholders bind values, not identifiers, so the name has to be joined into the SQL.
    // COUNT(*) yields one row even for an empty table, which is what makes [0] valid.
    int64_t Count(const std::string& table) {
        // `table` is one of the fixed names of the tests.
        return Rows("SELECT COUNT(*) AS n FROM " + table)[0]["n"].get<int64_t>();
    }
    // A handshake without an A/B test. For a device already known in that game it returns the
    // existing id, so a second call serves as a lookup, though it still counts as a handshake.
    int64_t NewPlayer(const std::string& device, int64_t game = 1001) {
        auto r = _store->Handshake(game, Device(device), nullptr, 1000);
        EXPECT_TRUE(r.ok());
        return r.value.playerId;
    }

    std::unique_ptr<TestDb> _db;
    std::unique_ptr<Store> _store;
};

TEST_P(StoreTest, HandshakeKeepsOnePlayerPerGameAndDevice) {
    EXPECT_EQ(_store->Engine(), GetParam());
    auto first = _store->Handshake(1001, Device("dev-A"), nullptr, 1000);
    ASSERT_TRUE(first.ok());
    int64_t id = first.value.playerId;
    // Ids start at 2^32 (4294967296) and stay below 2^62. Small numbers such as the 123 in a later
    // session key can therefore never belong to a player made by a handshake.
    EXPECT_GE(id, int64_t{1} << 32);
    EXPECT_LT(id, int64_t{1} << 62);
    EXPECT_FALSE(first.value.abGroup);

    PlayerInfo again = Device("dev-A", "Pixel 8");
    auto second = _store->Handshake(1001, again, nullptr, 2000);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second.value.playerId, id);
    EXPECT_NE(NewPlayer("dev-B"), id);
    EXPECT_NE(NewPlayer("dev-A", 2002), id);   // the same device in another game is another player

    auto row = Rows("SELECT * FROM players WHERE game_id=?1 AND player_id=?2", {int64_t{1001}, id});
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0]["device_model"], "Pixel 8");   // latest details
    // The first handshake counts too: 1 when the row is made at 1000, 2 after the one at 2000.
    // Only last_seen_ms moves with the second; created_ms keeps the first time.
    EXPECT_EQ(row[0]["init_count"], 2);
    EXPECT_EQ(row[0]["created_ms"], 1000);
    EXPECT_EQ(row[0]["last_seen_ms"], 2000);
    // The three are dev-A and dev-B in game 1001, and dev-A in game 2002. The repeated handshake
    // added none.
    EXPECT_EQ(Count("players"), 3);
    EXPECT_EQ(Count("devices"), 3);
    EXPECT_TRUE(_store->PlayerExists(1001, id).value);
    // A player is looked up by game and id together, so a real id under the wrong game does not
    // exist.
    EXPECT_FALSE(_store->PlayerExists(2002, id).value);
    EXPECT_TRUE(_store->PlayerExists(2002, NewPlayer("dev-A", 2002)).value);

    // An empty advertiser id keeps the stored one; SetAdvertiserId records and updates it.
    PlayerInfo withAd = Device("dev-A");
    withAd.advertiserId = "ad-1";
    ASSERT_TRUE(_store->Handshake(1001, withAd, nullptr, 3000).ok());
    ASSERT_TRUE(_store->Handshake(1001, Device("dev-A"), nullptr, 4000).ok());
    EXPECT_EQ(Rows("SELECT advertiser_id FROM players WHERE player_id=?1", {id})[0]["advertiser_id"], "ad-1");
    ASSERT_TRUE(_store->SetAdvertiserId(1001, id, "ad-2", 5000).ok());
    EXPECT_EQ(Rows("SELECT advertiser_id FROM players WHERE player_id=?1", {id})[0]["advertiser_id"], "ad-2");
    // Two different ids were given, ad-1 in a handshake and ad-2 through SetAdvertiserId, yet one
    // row must remain.
    EXPECT_EQ(Count("advertiser_ids"), 1);
}

TEST_P(StoreTest, AbGroupIsDrawnOnceAndOnlyTheClientChangesIt) {
    int draws = 0;
    // The first draw gives 1 and any later one gives 0, so an unwanted second draw would show both
    // in the group and in the counter.
    AbTestChoice test{7, [&] { return ++draws == 1 ? 1 : 0; }};
    auto first = _store->Handshake(1001, Device("dev-A"), &test, 1000);
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(first.value.abGroup);
    EXPECT_EQ(*first.value.abGroup, 1);
    for (int i = 0; i < 3; ++i) {
        auto again = _store->Handshake(1001, Device("dev-A"), &test, 2000 + i);
        ASSERT_TRUE(again.ok());
        // Comparing the optional itself also covers a missing group, since an empty optional never
        // equals 1.
        EXPECT_EQ(again.value.abGroup, 1);
    }
    EXPECT_EQ(draws, 1);

    ASSERT_TRUE(_store->ChangeAbGroup(1001, first.value.playerId, 7, 3, 5000).ok());
    // The changed group wins over the drawn one from here on. The assignment is replaced in place,
    // hence still one row there, while ab_changes gains a row for the change.
    EXPECT_EQ(_store->Handshake(1001, Device("dev-A"), &test, 6000).value.abGroup, 3);
    EXPECT_EQ(Count("ab_changes"), 1);
    EXPECT_EQ(Count("ab_assignments"), 1);
    EXPECT_EQ(draws, 1);

    // A draw that throws fails its request only, with nothing of it kept; the store goes on.
    AbTestChoice broken{8, []() -> int { throw std::runtime_error("no groups"); }};
    // dev-T is new, so the throw comes during its first handshake. The store has to turn the
    // exception into a failed result; if it escaped, the test would fail here.
    EXPECT_FALSE(_store->Handshake(1001, Device("dev-T"), &broken, 7000).ok());
    EXPECT_EQ(Rows("SELECT COUNT(*) AS n FROM devices WHERE device_id=?1", {std::string("dev-T")})[0]["n"], 0);
    auto after = _store->Handshake(1001, Device("dev-T"), &test, 8000);
    ASSERT_TRUE(after.ok());
    // This is the second draw, so the lambda returns 0. Group 0 is a real group and must not be
    // confused with having none.
    EXPECT_EQ(after.value.abGroup, 0);
}

// Many first handshakes of one device at once: one player, one group, whoever wins.
TEST_P(StoreTest, SimultaneousFirstHandshakesGetOnePlayerAndOneGroup) {
    constexpr int kThreads = 16;
    std::vector<HandshakeResult> seen(kThreads);
    std::vector<std::thread> threads;
    // Threads only count failures and the check waits until after the joins, because a fatal
    // assertion inside a thread would merely return from its lambda.
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            AbTestChoice test{7, [t] { return t; }};   // each thread would draw its own group
            auto r = _store->Handshake(1001, Device("same-device"), &test, 1000 + t);
            if (!r.ok() || !r.value.abGroup) ++failures;
            // Each thread writes its own slot of a vector sized beforehand, so this needs no lock.
            seen[t] = r.value;
        });
    for (auto& t : threads) t.join();
    ASSERT_EQ(failures, 0);
    // Which thread's group wins is left open; what matters is that all answers agree with each
    // other and, below, with the stored row.
    for (auto& s : seen) {
        EXPECT_EQ(s.playerId, seen[0].playerId);
        EXPECT_EQ(s.abGroup, seen[0].abGroup);
    }
    EXPECT_EQ(Count("players"), 1);
    EXPECT_EQ(Count("devices"), 1);
    auto stored = Rows("SELECT ab_test_group FROM ab_assignments");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["ab_test_group"], *seen[0].abGroup);
    // All 16 handshakes must be counted. An increment that read the old value and wrote it back
    // unprotected could lose some and end below 16.
    EXPECT_EQ(Rows("SELECT init_count FROM players")[0]["init_count"], kThreads);
}

// Every answer's id is its own row, and the row is readable (committed) by the time of the answer.
TEST_P(StoreTest, PaymentIdsComeFromTheirOwnInsertAndAreCommittedWhenAnswered) {
    int64_t player = NewPlayer("payer");
    // Makes 8 * 25 = 200 payments. Thread and loop index together make each receipt unique, so a
    // row can be matched to the call that wrote it.
    constexpr int kThreads = 8, kEach = 25;
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    std::mutex idsMutex;
    std::set<int64_t> ids;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                std::string receipt = "receipt-" + std::to_string(t) + "-" + std::to_string(i);
                // The price is absent whenever i is divisible by 3 (0, 3, ... 24), so rows with
                // and without a price are written side by side.
                Payment p{t % 2 == 0, receipt, i % 3 ? std::optional<std::string>("0.99") : std::nullopt,
                          std::optional<std::string>("EUR"), true};
                auto r = _store->AddPayment(1001, player, p, 1000 + i);
                if (!r.ok()) { ++wrong; continue; }
                auto row = _store->Query("SELECT receipt, price FROM payments WHERE game_id=?1 AND player_id=?2 AND id=?3",
                                         {int64_t{1001}, player, r.value});
                // Both sides of the price test are booleans: the stored price must be null exactly
                // when none was sent.
                if (!row.ok() || row.value.size() != 1 || row.value[0]["receipt"] != receipt ||
                    row.value[0]["price"].is_null() != !p.price)
                    ++wrong;
                // The lock covers only the shared set. Holding it around the store calls would
                // make the threads take turns and remove the overlap this test needs.
                std::lock_guard lock(idsMutex);
                ids.insert(r.value);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong, 0);
    // A set drops duplicates, so 200 entries means no two answers carried the same id.
    EXPECT_EQ(ids.size(), static_cast<size_t>(kThreads * kEach));
    EXPECT_EQ(Count("payments"), kThreads * kEach);
}

TEST_P(StoreTest, SessionEntriesAreKeptOnceAndBelongToTheirPlayer) {
    int64_t a = NewPlayer("dev-A"), b = NewPlayer("dev-B");
    std::string k1 = std::to_string(a) + "_30", k2 = std::to_string(a) + "_60";
    auto added = _store->AddSessionEntries(1001, a, {{k1, 30, "{}"}}, 1000);
    ASSERT_TRUE(added.ok());
    EXPECT_EQ(added.value, 1);
    // Re-sent k1 keeps its first arrival; k2 is new, and counted once though sent twice.
    added = _store->AddSessionEntries(1001, a, {{k1, 999, "{changed}"}, {k2, 12, "{}"}, {k2, 13, "{again}"}}, 2000);
    ASSERT_TRUE(added.ok());
    EXPECT_EQ(added.value, 1);
    // Whatever B sends is B's (the front refuses keys naming another player before this): A's
    // entry is untouched, and a key under an id that names no player is kept for B.
    added = _store->AddSessionEntries(1001, b, {{k1, 5, "{b}"}, {"123_30", 5, "{b}"}}, 3000);
    ASSERT_TRUE(added.ok());
    // Both count as new although the text of k1 equals a key of A's, so a key is unique per player
    // and not across the table.
    EXPECT_EQ(added.value, 2);

    auto rows = Rows("SELECT entry_key, player_id, duration, impression_data FROM session_entries WHERE player_id=?1 "
                     "ORDER BY entry_key",
                     {a});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (json{{"entry_key", k1}, {"player_id", a}, {"duration", 30}, {"impression_data", "{}"}}));
    // Two of A's (k1, k2) and two of B's (k1, 123_30).
    EXPECT_EQ(Count("session_entries"), 4);

    // Confirmations touch only the requester's entries, each once.
    struct Case { int64_t player; std::vector<std::string> keys; int confirmed; };
    // The cases build on each other, so their order matters: B does not own k2 (0); A confirms k1
    // and the unknown key is ignored (1); k1 is already done, leaving k2 (1); nothing is left (0).
    for (const Case& c : std::vector<Case>{{b, {k2}, 0}, {a, {k1, "nope"}, 1}, {a, {k1, k2}, 1}, {a, {k1, k2}, 0}}) {
        auto r = _store->ConfirmSessionEntries(1001, c.player, c.keys, 5000);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.value, c.confirmed) << "player " << c.player << " first key " << c.keys[0];
    }
    EXPECT_EQ(Rows("SELECT COUNT(*) AS n FROM session_entries WHERE confirmed_ms=5000")[0]["n"], 2);
    // B's own k1 stays unconfirmed although A confirmed the same key text.
    EXPECT_EQ(Rows("SELECT COUNT(*) AS n FROM session_entries WHERE player_id=?1 AND confirmed_ms IS NULL", {b})[0]["n"], 2);
}

TEST_P(StoreTest, EventRecordsAreStoredWithTheirPlayer) {
    int64_t p = NewPlayer("dev-A");
    ASSERT_TRUE(_store->AddProgress(1001, p, {{"level_1", 1, 12.5, 1}, {"level_2", 2, 30.25, 0}}, 1000).ok());
    ASSERT_TRUE(_store->AddLegacySession(1001, p, {120, 1, 2, 3}, 1000).ok());
    ASSERT_TRUE(_store->AddPushToken(1001, p, "token", 1000).ok());
    ASSERT_TRUE(_store->AddPerformance(1001, {"Pixel", "Android", 3, 60, 58}, 1000).ok());
    auto progress = Rows("SELECT step_name, step_count, step_duration, status FROM progress WHERE game_id=?1 AND "
                         "player_id=?2 ORDER BY id",
                         {int64_t{1001}, p});
    ASSERT_EQ(progress.size(), 2u);
    // Ordering by id gives insertion order, so index 1 is level_2. Durations such as 30.25 are
    // exact in binary, which allows comparing with equality.
    EXPECT_EQ(progress[1], (json{{"step_name", "level_2"}, {"step_count", 2}, {"step_duration", 30.25}, {"status", 0}}));
    EXPECT_EQ(Rows("SELECT interstitial_watched FROM legacy_sessions")[0]["interstitial_watched"], 2);
    EXPECT_EQ(Rows("SELECT push_token FROM push_tokens WHERE player_id=?1", {p})[0]["push_token"], "token");
    EXPECT_EQ(Rows("SELECT final_fps FROM performance_reports")[0]["final_fps"], 58);

    // A large upload (more rows than one statement takes) is stored whole and in order; so are
    // many session entries, each counted once.
    std::vector<ProgressRecord> many;
    std::vector<SessionEntry> entries;
    // Keys run from <player>_0 to <player>_4470 (149 * 30), all distinct, so the count expected
    // below is the full 150.
    for (int i = 0; i < 150; ++i) {
        many.push_back({"step_" + std::to_string(i), i, i + 0.5, i % 2});
        entries.push_back({std::to_string(p) + "_" + std::to_string(i * 30), 30, "{}"});
    }
    ASSERT_TRUE(_store->AddProgress(1001, p, many, 2000).ok());
    // Filtering on received_ms=2000 leaves out the two progress rows stored at 1000 above.
    auto stored = Rows("SELECT step_name, step_count FROM progress WHERE received_ms=2000 ORDER BY id");
    ASSERT_EQ(stored.size(), many.size());
    for (size_t i = 0; i < many.size(); ++i) {
        EXPECT_EQ(stored[i]["step_name"], many[i].stepName);
        EXPECT_EQ(stored[i]["step_count"], many[i].stepCount);
    }
    EXPECT_EQ(_store->AddSessionEntries(1001, p, entries, 2000).value, 150);
    // Sending the whole upload again adds nothing, so a client may repeat it after losing the
    // answer.
    EXPECT_EQ(_store->AddSessionEntries(1001, p, entries, 3000).value, 0);
}

TEST_P(StoreTest, QueryBindsEveryValueTypeAndTransactionIsAllOrNothing) {
    EXPECT_TRUE(_store->Ping());
    auto t = _store->Transaction({
        {"INSERT INTO push_tokens(game_id, player_id, push_token, received_ms) VALUES(?1,?2,?3,?4)",
         {int64_t{1}, int64_t{5}, std::string("it's \"quoted\" ?1"), int64_t{1} << 40}},
        {"INSERT INTO payments(game_id, player_id, is_subscription, receipt, price, currency, user_initiated, "
         "received_ms) VALUES(?1,?2,0,?3,?4,NULL,1,?5)",
         {int64_t{1}, int64_t{5}, std::string("r"), nullptr, int64_t{7}}},
        {"UPDATE push_tokens SET received_ms=received_ms+1 WHERE game_id=?1", {int64_t{1}}},
    });
    ASSERT_TRUE(t.ok());
    // Three statements that each affect one row: two inserts and the update of the token inserted
    // just before.
    EXPECT_EQ(t.value, 3);
    auto rows = Rows("SELECT push_token, received_ms FROM push_tokens WHERE game_id=?1 AND player_id=?2",
                     {int64_t{1}, int64_t{5}});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["push_token"], "it's \"quoted\" ?1");   // placeholders inside values stay values
    // 2^40 does not fit in 32 bits, so a narrowed bind or column would show here. The extra 1
    // proves the update saw the insert of its own transaction.
    EXPECT_EQ(rows[0]["received_ms"], (int64_t{1} << 40) + 1);
    EXPECT_TRUE(Rows("SELECT price FROM payments")[0]["price"].is_null());
    // Covers binding a double. The row's received_ms of 0 is also what the SUM further down reads
    // back.
    auto progress = _store->Transaction({{"INSERT INTO progress(game_id, player_id, step_name, step_count, "
                                          "step_duration, status, received_ms) VALUES(?1,?2,?3,?4,?5,?6,?7)",
                                          {int64_t{1}, int64_t{5}, std::string("s"), int64_t{1}, 2.5, int64_t{1},
                                           int64_t{0}}}});
    ASSERT_TRUE(progress.ok());
    EXPECT_EQ(Rows("SELECT step_duration FROM progress WHERE step_name=?1", {std::string("s")})[0]["step_duration"], 2.5);

    // A failing statement takes the ones before it back with it.
    auto failed = _store->Transaction({
        {"INSERT INTO push_tokens(game_id, player_id, push_token, received_ms) VALUES(1,6,'kept?',0)", {}},
        {"INSERT INTO devices(game_id, device_id, player_id, created_ms) VALUES(1,'d',1,0)", {}},
        {"INSERT INTO devices(game_id, device_id, player_id, created_ms) VALUES(1,'d',2,0)", {}},
    });
    // The third statement repeats game 1 and device 'd' and fails, so the token and the first
    // device must vanish too. The one token left is from the first transaction.
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(Count("push_tokens"), 1);
    EXPECT_EQ(Count("devices"), 0);
    EXPECT_FALSE(_store->Query("SELECT * FROM no_such_table").ok());
    // One statement per call on both engines (a second one is refused, not run or ignored).
    EXPECT_TRUE(_store->Query("SELECT 1 AS one;").ok());
    EXPECT_FALSE(_store->Query("SELECT 1; DELETE FROM push_tokens").ok());
    EXPECT_FALSE(_store->Transaction({{"DELETE FROM push_tokens; SELECT 1", {}}}).ok());
    // The DELETE came second in the query and first in the transaction; the surviving row shows
    // that it ran in neither.
    EXPECT_EQ(Count("push_tokens"), 1);

    // Aggregates read the same on both engines (PostgreSQL's SUM of integers is a numeric).
    EXPECT_EQ(Rows("SELECT SUM(received_ms) AS s, COUNT(*) AS n, AVG(step_duration) AS a FROM progress")[0],
              (json{{"s", 0}, {"n", 1}, {"a", 2.5}}));
    auto sum = Rows("SELECT SUM(received_ms) AS s FROM push_tokens")[0]["s"];
    // The type needs its own check because nlohmann compares numbers across types: a
    // floating-point sum of the same value would pass the equality below.
    EXPECT_TRUE(sum.is_number_integer()) << sum;
    EXPECT_EQ(sum, (int64_t{1} << 40) + 1);
}

TEST_P(StoreTest, NewerDatabaseIsRefusedWithOneLine) {
    EXPECT_EQ(Rows("SELECT MAX(version) AS v FROM schema_version")[0]["v"], CurrentSchemaVersion());
    // Any count satisfies the bound; the real check is inside Rows, where the query fails if the
    // table does not exist.
    for (auto& t : StoreTables()) EXPECT_GE(Count(t), 0) << t;
    int64_t future = CurrentSchemaVersion() + 1;
    // Records a version one above the current one, as a newer build would have done, and closes
    // the store so that the next open reads it.
    ASSERT_TRUE(_store->Transaction({{"INSERT INTO schema_version(version, applied_ms) VALUES(?1, 0)", {future}}}).ok());
    _store.reset();
    std::string error;
    EXPECT_FALSE(OpenStore(_db->spec, {}, error));
    EXPECT_NE(error.find("newer"), std::string::npos) << error;
    EXPECT_NE(error.find(std::to_string(future)), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

// A child process writes as fast as it can and reports each acknowledged payment; SIGKILL
// mid-burst; every acknowledged row is there afterwards.
TEST_P(StoreTest, KilledWriterLosesNoAcknowledgedWrite) {
    _store.reset();   // the child opens the store; no threads of ours run across fork()
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // After the fork both processes hold both ends of the pipe, so each closes the end it does not
    // use.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        std::string error;
        auto store = OpenStore(_db->spec, {}, error);
        // _exit skips the exit handlers and destructors copied from the parent, so the child
        // cannot run gtest's or the fixture's cleanup.
        if (!store) _exit(3);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                // Up to 800000 payments in all, far more than the 400 the parent waits for, so the
                // kill lands while writes are under way.
                for (int i = 0; i < 100000; ++i) {
                    std::string receipt = std::to_string(t) + "-" + std::to_string(i);
                    auto r = store->AddPayment(1001, 42, {false, receipt, std::nullopt, std::nullopt, false}, 0);
                    // A failed payment is not reported: the parent must only hear of writes the
                    // store has answered with success.
                    if (!r.ok()) continue;
                    char line[64];
                    int n = std::snprintf(line, sizeof line, "%lld %s\n", static_cast<long long>(r.value), receipt.c_str());
                    // Each line goes out in one write far below PIPE_BUF, which POSIX keeps whole,
                    // so lines from the eight threads cannot mix.
                    if (write(fds[1], line, static_cast<size_t>(n)) != n) _exit(4);
                }
            });
        for (auto& t : threads) t.join();
        _exit(0);
    }
    // While the parent held a write end open, read would never report end of file after the
    // child's death and the loop would hang.
    close(fds[1]);
    std::map<int64_t, std::string> acked;
    std::string buffer;
    char chunk[4096];
    bool killed = false;
    for (;;) {
        ssize_t n = read(fds[0], chunk, sizeof chunk);
        if (n <= 0) break;
        buffer.append(chunk, static_cast<size_t>(n));
        size_t nl;
        // A chunk may end in the middle of a line; the unfinished part stays in buffer until the
        // next read completes it.
        while ((nl = buffer.find('\n')) != std::string::npos) {
            long long id = 0;
            char receipt[48] = {};
            // The width 47 leaves room for the terminator in receipt[48].
            if (std::sscanf(buffer.substr(0, nl).c_str(), "%lld %47s", &id, receipt) == 2) acked[id] = receipt;
            buffer.erase(0, nl + 1);
        }
        if (!killed && acked.size() >= 400) {
            kill(child, SIGKILL);
            killed = true;   // keep reading: lines written before the kill are acknowledged too
        }
    }
    close(fds[0]);
    int status = 0;
    // Reaps the child, so it is certainly gone before the store is opened again.
    waitpid(child, &status, 0);
    // A child that stopped by itself closes the pipe before the kill; the status then tells why,
    // for example exit code 3 when its store did not open.
    ASSERT_TRUE(killed) << "child ended early, status " << status;
    ASSERT_TRUE(WIFSIGNALED(status));

    _store = OpenOrFail(*_db);
    ASSERT_TRUE(_store);
    auto rows = Rows("SELECT id, receipt FROM payments WHERE game_id=1001 AND player_id=42");
    std::map<int64_t, std::string> stored;
    for (auto& r : rows) stored[r["id"].get<int64_t>()] = r["receipt"].get<std::string>();
    size_t missing = 0;
    for (auto& [id, receipt] : acked)
        if (!stored.count(id) || stored[id] != receipt) ++missing;
    EXPECT_EQ(missing, 0u) << "of " << acked.size() << " acknowledged";
    // More rows than acknowledgements is fine: a payment may be committed just before the kill,
    // with its line not yet written.
    EXPECT_GE(stored.size(), acked.size());
}

// The engine name becomes the end of each test's name. gtest accepts only letters, digits and
// underscores there, which both names respect.
INSTANTIATE_TEST_SUITE_P(Engines, StoreTest, ::testing::Values(std::string("sqlite"), std::string("postgresql")),
                         [](const auto& info) { return info.param; });

} // namespace
