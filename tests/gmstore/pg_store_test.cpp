// What only the PostgreSQL engine has: placeholder rewriting, several servers on one database,
// and a database that goes away and comes back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "PgStore.h"
#include "Schema.h"
#include "StoreTestSupport.h"

using namespace GmService;
using namespace GmService::Testing;
using nlohmann::json;

namespace {

TEST(PgStore, PlaceholdersBecomeDollarsOutsideQuotedText) {
    struct Case { const char* in; const char* out; };
    // The cases cover a two-digit number, a doubled quote that does not end its literal, a quoted
    // identifier, and a bare "?" without a number, which is left alone.
    for (const Case& c : std::vector<Case>{
             {"SELECT ?1", "SELECT $1"},
             {"INSERT INTO t VALUES(?1,?2,?10)", "INSERT INTO t VALUES($1,$2,$10)"},
             {"SELECT '?1' || ?2", "SELECT '?1' || $2"},
             {"SELECT 'it''s ?1', ?1", "SELECT 'it''s ?1', $1"},
             {"SELECT \"?3\" FROM t WHERE a=?3", "SELECT \"?3\" FROM t WHERE a=$3"},
             {"SELECT ? FROM t", "SELECT ? FROM t"},
         })
        EXPECT_EQ(PgConn::Placeholders(c.in), c.out) << c.in;
}

// Two servers on one database register the same devices at the same moment.
TEST(PgStore, TwoServersRegisteringOneDeviceGetOnePlayerAndGroup) {
    auto db = MakeTestDb("postgresql");
    ASSERT_TRUE(db);
    StoreOptions options;
    options.poolSize = 4;
    auto a = OpenOrFail(*db, options), b = OpenOrFail(*db, options);
    ASSERT_TRUE(a && b);
    constexpr int kDevices = 20, kThreads = 8;
    std::vector<std::vector<HandshakeResult>> seen(kThreads, std::vector<HandshakeResult>(kDevices));
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Odd threads use one store and even threads the other, so each device is registered
            // four times through each.
            Store& store = t % 2 ? *a : *b;
            // The callback answers the thread's own number, so equal groups at the end can only
            // come from one stored choice, not from each thread's pick.
            AbTestChoice test{3, [t] { return t; }};
            for (int d = 0; d < kDevices; ++d) {
                PlayerInfo p;
                p.deviceId = "device-" + std::to_string(d);
                auto r = store.Handshake(1001, p, &test, 1000);
                if (!r.ok()) ++failures;
                // Each thread writes only its own row of `seen`, so no lock is needed; the rows
                // are read after the joins.
                seen[t][d] = r.value;
            }
        });
    for (auto& t : threads) t.join();
    ASSERT_EQ(failures, 0);
    for (int d = 0; d < kDevices; ++d)
        for (int t = 1; t < kThreads; ++t) {
            EXPECT_EQ(seen[t][d].playerId, seen[0][d].playerId) << "device " << d;
            EXPECT_EQ(seen[t][d].abGroup, seen[0][d].abGroup) << "device " << d;
        }
    EXPECT_EQ(a->Query("SELECT COUNT(*) AS n FROM players").value[0]["n"], kDevices);
    EXPECT_EQ(b->Query("SELECT COUNT(*) AS n FROM ab_assignments").value[0]["n"], kDevices);
    // 20 devices times 8 threads make 160 handshakes; a smaller sum would mean that concurrent
    // updates overwrote each other.
    EXPECT_EQ(a->Query("SELECT SUM(init_count) AS n FROM players").value[0]["n"], kDevices * kThreads);
}

// A version-1 database (the first steps only) with rows, brought up to date: rows kept, ids go on.
TEST(PgStore, UpgradesAnOlderDatabaseInPlace) {
    auto db = MakeTestDb("postgresql");
    ASSERT_TRUE(db);
    // The old schema is built from the first schema step alone and marked as version 1. One
    // transaction holds it all, so a failing statement leaves nothing behind.
    std::string sql = "BEGIN;";
    for (auto& op : SchemaSteps()[0])
        for (auto& s : RenderOp(op, Dialect::Postgres)) sql += s + ";";
    sql += std::string(SchemaVersionTableSql(Dialect::Postgres)) + ";";
    // The player id is larger than 32 bits can hold, so a narrowed column or conversion would
    // show. The payments name no id and take 1 and 2 from the database.
    sql += "INSERT INTO schema_version VALUES(1, 0);"
           "INSERT INTO players(player_id, game_id, device_id, created_ms, last_seen_ms, init_count) "
           "VALUES(5000000000, 1001, 'old-device', 10, 20, 3);"
           "INSERT INTO session_entries VALUES(1001, '5000000000_30', 5000000000, 30, '{}', 10, NULL);"
           "INSERT INTO payments(game_id, player_id, is_subscription, receipt, user_initiated, received_ms) "
           "VALUES(1001, 5000000000, 0, 'r1', 1, 10), (1001, 5000000000, 0, 'r2', 1, 10);"
           "COMMIT;";
    std::string error;
    ASSERT_TRUE(PgAdmin(db->pgName, sql, &error)) << error;

    auto store = OpenOrFail(*db);
    ASSERT_TRUE(store);
    // Opening the store is what upgrades the database; nothing else ran in between.
    EXPECT_EQ(store->Query("SELECT MAX(version) AS v FROM schema_version").value[0]["v"], CurrentSchemaVersion());
    PlayerInfo p;
    p.deviceId = "old-device";
    // The known device has to get its old player back, not a new one.
    EXPECT_EQ(store->Handshake(1001, p, nullptr, 100).value.playerId, 5000000000);
    EXPECT_EQ(store->ConfirmSessionEntries(1001, 5000000000, {"5000000000_30"}, 100).value, 1);
    auto pay = store->AddPayment(1001, 5000000000, {false, "r3", std::nullopt, std::nullopt, false}, 100);
    ASSERT_TRUE(pay.ok());
    // Follows the two old payments, so the id sequence survived the upgrade.
    EXPECT_EQ(pay.value, 3);
}

// The database stops under load and starts again: Unavailable while it is down, no exit, the
// pool recovers by itself, every acknowledged write is there.
TEST(PgStore, DatabaseStoppedAndStartedUnderLoad) {
    // A cluster of its own, because stopping the shared one would break tests running beside this
    // one.
    PrivateCluster cluster;
    ASSERT_TRUE(cluster.Start());
    std::string url = cluster.url();
    StoreOptions options;
    options.poolSize = 4;
    std::string error;
    auto store = OpenStore(url, options, error);
    ASSERT_TRUE(store) << error;

    std::mutex mutex;
    std::map<int64_t, std::string> acked;
    std::atomic<int> unavailable{0}, acksAfterRestart{0};
    std::atomic<bool> restarted{false}, stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; !stop && i < 1000000; ++i) {
                std::string receipt = std::to_string(t) + "-" + std::to_string(i);
                auto r = store->AddPayment(1001, 42, {false, receipt, std::nullopt, std::nullopt, false}, 0);
                // A failed payment is not sent again; the loop goes on with a new receipt, so each
                // receipt is tried once.
                if (!r.ok()) {
                    ++unavailable;
                    std::this_thread::yield();
                    continue;
                }
                // The main thread reads the map's size while the writers fill it.
                std::lock_guard lock(mutex);
                acked[r.value] = receipt;
                if (restarted) ++acksAfterRestart;
            }
        });
    // Enough acknowledged writes have to exist before the stop for a loss to be noticeable.
    EXPECT_TRUE(WaitUntil([&] { std::lock_guard l(mutex); return acked.size() >= 200; }, 30));
    cluster.Stop();
    EXPECT_TRUE(WaitUntil([&] { return unavailable > 50; }, 30));
    EXPECT_FALSE(store->Ping());
    // Set while the server is still down, so the first writes that succeed after the start are
    // already counted.
    restarted = true;
    cluster.Start();
    EXPECT_TRUE(WaitUntil([&] { return acksAfterRestart >= 200; }, 60))
        << acksAfterRestart << " acknowledged since the restart, " << unavailable << " unavailable in all";
    // Without this the threads would go on to their million-payment limit and the joins would wait
    // for them.
    stop = true;
    for (auto& t : threads) t.join();
    EXPECT_TRUE(store->Ping());

    auto rows = store->Query("SELECT id, receipt FROM payments WHERE game_id=1001 AND player_id=42");
    ASSERT_TRUE(rows.ok());
    std::map<int64_t, std::string> stored;
    for (auto& r : rows.value) stored[r["id"].get<int64_t>()] = r["receipt"].get<std::string>();
    size_t missing = 0;
    // Checked in one direction only: a payment may have been committed although its answer was
    // lost in the stop, so extra rows are no error.
    for (auto& [id, receipt] : acked)
        if (!stored.count(id) || stored[id] != receipt) ++missing;
    EXPECT_EQ(missing, 0u) << "of " << acked.size() << " acknowledged";
}

} // namespace
