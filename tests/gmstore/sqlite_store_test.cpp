// What only the SQLite engine has: the file lock, group commit, and databases of the first service.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "FaultVfs.h"
#include "Schema.h"
#include "SqliteStore.h"
#include "StoreTestSupport.h"

using namespace GmService;
using namespace GmService::Testing;
using nlohmann::json;

namespace {

// The database's write lock held from another connection (BEGIN IMMEDIATE), so that the store's
// writes queue up behind it until Release(); released at the latest when it goes, so that a test
// stopped by a failed assertion never leaves the store waiting for the lock.
class OutsideWriteLock {
public:
    OutsideWriteLock() = default;
    OutsideWriteLock(const OutsideWriteLock&) = delete;
    OutsideWriteLock& operator=(const OutsideWriteLock&) = delete;
    ~OutsideWriteLock() {
        if (_db) sqlite3_close(_db);   // an open transaction rolls back
    }
    void Hold(const std::string& path) {
        ASSERT_EQ(sqlite3_open(path.c_str(), &_db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    void Release() {
        ASSERT_EQ(sqlite3_exec(_db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(_db);
        _db = nullptr;
    }

private:
    sqlite3* _db = nullptr;
};

// The tables exactly as the first service created them (no schema_version).
const char* kFirstSchema = R"SQL(
CREATE TABLE IF NOT EXISTS players(
  player_id INTEGER PRIMARY KEY, game_id INTEGER NOT NULL, device_id TEXT NOT NULL,
  created_ms INTEGER NOT NULL, last_seen_ms INTEGER NOT NULL, init_count INTEGER NOT NULL,
  platform INTEGER, environment INTEGER, user_age INTEGER, lang TEXT, device_model TEXT,
  device_os TEXT, client_version TEXT, advertiser_id TEXT, ref_source TEXT, adjust_id TEXT,
  UNIQUE(game_id, device_id));
CREATE TABLE IF NOT EXISTS ab_assignments(
  game_id INTEGER NOT NULL, player_id INTEGER NOT NULL, ab_test_id INTEGER NOT NULL,
  ab_test_group INTEGER NOT NULL, assigned_ms INTEGER NOT NULL,
  PRIMARY KEY(game_id, player_id, ab_test_id));
CREATE TABLE IF NOT EXISTS progress(
  id INTEGER PRIMARY KEY AUTOINCREMENT, game_id INTEGER NOT NULL, player_id INTEGER NOT NULL,
  step_name TEXT NOT NULL, step_count INTEGER NOT NULL, step_duration REAL NOT NULL,
  status INTEGER NOT NULL, received_ms INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS session_entries(
  game_id INTEGER NOT NULL, entry_key TEXT NOT NULL, player_id INTEGER NOT NULL,
  duration INTEGER NOT NULL, impression_data TEXT NOT NULL, received_ms INTEGER NOT NULL,
  confirmed_ms INTEGER, PRIMARY KEY(game_id, entry_key));
CREATE TABLE IF NOT EXISTS legacy_sessions(
  id INTEGER PRIMARY KEY AUTOINCREMENT, game_id INTEGER NOT NULL, player_id INTEGER NOT NULL,
  duration INTEGER NOT NULL, rewarded_watched INTEGER NOT NULL, interstitial_watched INTEGER NOT NULL,
  banner_watched INTEGER NOT NULL, received_ms INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS payments(
  id INTEGER PRIMARY KEY AUTOINCREMENT, game_id INTEGER NOT NULL, player_id INTEGER NOT NULL,
  is_subscription INTEGER NOT NULL, receipt TEXT NOT NULL, price TEXT, currency TEXT,
  user_initiated INTEGER NOT NULL, received_ms INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS push_tokens(
  id INTEGER PRIMARY KEY AUTOINCREMENT, game_id INTEGER NOT NULL, player_id INTEGER NOT NULL,
  push_token TEXT NOT NULL, received_ms INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS ab_changes(
  id INTEGER PRIMARY KEY AUTOINCREMENT, game_id INTEGER NOT NULL, player_id INTEGER NOT NULL,
  ab_test_id INTEGER NOT NULL, ab_test_group INTEGER NOT NULL, received_ms INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS advertiser_ids(
  id INTEGER PRIMARY KEY AUTOINCREMENT, game_id INTEGER NOT NULL, player_id INTEGER NOT NULL,
  advertiser_id TEXT NOT NULL, received_ms INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS performance_reports(
  id INTEGER PRIMARY KEY AUTOINCREMENT, game_id INTEGER NOT NULL, device_model TEXT NOT NULL,
  device_os TEXT NOT NULL, quality_setting INTEGER NOT NULL, initial_fps INTEGER NOT NULL,
  final_fps INTEGER NOT NULL, received_ms INTEGER NOT NULL);
INSERT INTO players VALUES(5000000000, 1001, 'old-device', 10, 20, 3, 2, 0, 0, 'en', 'm', 'os', '1.0', 'ad', '', '');
INSERT INTO ab_assignments VALUES(1001, 5000000000, 7, 1, 10);
INSERT INTO session_entries VALUES(1001, '5000000000_30', 5000000000, 30, '{}', 10, NULL);
INSERT INTO payments(game_id, player_id, is_subscription, receipt, price, currency, user_initiated, received_ms)
  VALUES(1001, 5000000000, 0, 'old-receipt', '0.99', 'EUR', 1, 10);
)SQL";

bool RunSql(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

TEST(SqliteStore, UpgradesADatabaseOfTheFirstServiceInPlace) {
    auto db = MakeTestDb("sqlite");
    std::string path = db->spec.substr(7);
    ASSERT_TRUE(RunSql(path, kFirstSchema));
    auto store = OpenOrFail(*db);
    ASSERT_TRUE(store);
    auto versions = store->Query("SELECT version FROM schema_version ORDER BY version").value;
    ASSERT_EQ(versions.size(), static_cast<size_t>(CurrentSchemaVersion()));
    EXPECT_EQ(versions.back()["version"], CurrentSchemaVersion());

    // The old player is found by its device, keeps its id, group and entries; new rows continue.
    int draws = 0;
    AbTestChoice test{7, [&] { ++draws; return 0; }};
    PlayerInfo p;
    p.deviceId = "old-device";
    auto h = store->Handshake(1001, p, &test, 100);
    ASSERT_TRUE(h.ok());
    EXPECT_EQ(h.value.playerId, 5000000000);
    EXPECT_EQ(h.value.abGroup, 1);
    EXPECT_EQ(draws, 0);
    EXPECT_EQ(store->Query("SELECT init_count, advertiser_id FROM players").value,
              (json{{{"init_count", 4}, {"advertiser_id", "ad"}}}));
    EXPECT_EQ(store->AddSessionEntries(1001, 5000000000, {{"5000000000_30", 1, "{}"}}, 100).value, 0);
    EXPECT_EQ(store->ConfirmSessionEntries(1001, 5000000000, {"5000000000_30"}, 100).value, 1);
    auto pay = store->AddPayment(1001, 5000000000, {false, "new", std::nullopt, std::nullopt, false}, 100);
    ASSERT_TRUE(pay.ok());
    EXPECT_EQ(pay.value, 2);
    EXPECT_EQ(store->Query("SELECT receipt FROM payments WHERE id=1").value[0]["receipt"], "old-receipt");

    // Opening again finds it current and changes nothing.
    store.reset();
    store = OpenOrFail(*db);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->Query("SELECT COUNT(*) AS n FROM schema_version").value[0]["n"], CurrentSchemaVersion());
}

TEST(SqliteStore, SecondServerOnTheSameFileIsRefused) {
    auto db = MakeTestDb("sqlite");
    // The other process is forked before the first store starts its threads, and waits for it to
    // be open: a child forked beside running threads may inherit a lock one of them held (the
    // sanitizers' allocator's, say) and hang on its first allocation.
    int fds[2], go[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(pipe(go), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        close(go[1]);
        char started = 0;
        if (read(go[0], &started, 1) != 1) _exit(3);
        std::string error;
        auto second = OpenStore(db->spec, {}, error);
        if (write(fds[1], error.data(), error.size()) < 0) _exit(4);
        _exit(second ? 1 : 0);
    }
    close(fds[1]);
    close(go[0]);
    auto store = OpenOrFail(*db);
    char started = 1;
    EXPECT_EQ(write(go[1], &started, 1), 1);
    close(go[1]);
    ASSERT_TRUE(store);
    std::string error;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) error.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a second store opened the file";
    EXPECT_NE(error.find("in use by another gm-server"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    // The first store keeps working; once it is closed the file opens again.
    EXPECT_TRUE(store->AddPushToken(1, 1, "t", 0).ok());
    store.reset();
    EXPECT_TRUE(OpenOrFail(*db));
}

// Hold the write lock from outside so that requests queue up behind one that waits, then let go:
// the queued requests commit in one transaction, and the one that fails fails alone.
TEST(SqliteStore, GroupCommitBatchesQueuedWritesAndIsolatesAFailingOne) {
    auto db = MakeTestDb("sqlite");
    StoreOptions options;
    options.busyTimeoutMs = 60000;
    auto store = OpenOrFail(*db, options);
    ASSERT_TRUE(store);
    auto* sqlite = dynamic_cast<SqliteStore*>(store.get());
    ASSERT_TRUE(sqlite);

    OutsideWriteLock outside;
    ASSERT_NO_FATAL_FAILURE(outside.Hold(db->spec.substr(7)));
    auto before = sqlite->GetStats();

    // Bounded waits for the writer's state (no sleeping: the state is what we wait for).
    auto waitFor = [&](auto done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done(sqlite->GetStats()) && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        return done(sqlite->GetStats());
    };
    std::vector<std::thread> threads;
    std::vector<StoreStatus> results(6, StoreStatus::Unavailable);
    // The first request is taken by the writer, which then waits for the lock.
    threads.emplace_back([&] { results[0] = store->AddPushToken(1, 1, "first", 0).status; });
    ASSERT_TRUE(waitFor([](const SqliteStore::Stats& s) { return s.running == 1; }));
    for (int i = 1; i < 6; ++i)
        threads.emplace_back([&, i] {
            if (i == 3) {
                // Its first statement succeeds, its second breaks a key: the request fails whole.
                results[i] = store->Transaction({
                    {"INSERT INTO push_tokens(game_id, player_id, push_token, received_ms) VALUES(1,1,'doomed',0)", {}},
                    {"INSERT INTO devices(game_id, device_id, player_id, created_ms) VALUES(1,'d',1,0)", {}},
                    {"INSERT INTO devices(game_id, device_id, player_id, created_ms) VALUES(1,'d',2,0)", {}},
                }).status;
            } else {
                results[i] = store->AddPushToken(1, 1, "batched-" + std::to_string(i), 0).status;
            }
        });
    ASSERT_TRUE(waitFor([](const SqliteStore::Stats& s) { return s.queued == 5; }));
    // Reads go on meanwhile: they have their own connections and never queue behind the writer.
    auto read = store->Query("SELECT COUNT(*) AS n FROM push_tokens");
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value[0]["n"], 0);
    EXPECT_TRUE(store->PlayerExists(1, 1).ok());
    EXPECT_EQ(sqlite->GetStats().queued, 5u);
    ASSERT_NO_FATAL_FAILURE(outside.Release());
    for (auto& t : threads) t.join();

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(results[i], i == 3 ? StoreStatus::Unavailable : StoreStatus::Ok) << "request " << i;
    auto after = sqlite->GetStats();
    EXPECT_EQ(after.writes - before.writes, 6u);
    EXPECT_EQ(after.batches - before.batches, 2u);   // the first alone, the five queued together
    auto tokens = store->Query("SELECT push_token FROM push_tokens ORDER BY push_token").value;
    EXPECT_EQ(tokens.size(), 5u);
    for (auto& t : tokens) EXPECT_NE(t["push_token"], "doomed");
    EXPECT_EQ(store->Query("SELECT COUNT(*) AS n FROM devices").value[0]["n"], 0);
}

// A large batch: every request of it is answered, each with its own outcome, and all of it is one
// commit.
TEST(SqliteStore, EveryRequestOfALargeBatchIsAnswered) {
    auto db = MakeTestDb("sqlite");
    StoreOptions options;
    options.busyTimeoutMs = 60000;
    auto store = OpenOrFail(*db, options);
    ASSERT_TRUE(store);
    auto* sqlite = dynamic_cast<SqliteStore*>(store.get());
    ASSERT_TRUE(sqlite);
    OutsideWriteLock outside;
    ASSERT_NO_FATAL_FAILURE(outside.Hold(db->spec.substr(7)));
    auto waitFor = [&](auto done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done(sqlite->GetStats()) && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        return done(sqlite->GetStats());
    };
    auto before = sqlite->GetStats();
    constexpr int kQueued = 150;   // three levels of answering
    std::vector<std::thread> threads;
    std::vector<StoreStatus> results(kQueued + 1, StoreStatus::Unavailable);
    std::vector<int64_t> ids(kQueued + 1, 0);
    threads.emplace_back([&] { results[0] = store->AddPushToken(1, 1, "first", 0).status; });
    ASSERT_TRUE(waitFor([](const SqliteStore::Stats& s) { return s.running == 1; }));
    for (int i = 1; i <= kQueued; ++i)
        threads.emplace_back([&, i] {
            auto r = store->AddPayment(1, i, Payment{false, "receipt-" + std::to_string(i), std::nullopt, std::nullopt, false}, 0);
            results[i] = r.status;
            ids[i] = r.value;
        });
    ASSERT_TRUE(waitFor([](const SqliteStore::Stats& s) { return s.queued == kQueued; }));
    ASSERT_NO_FATAL_FAILURE(outside.Release());
    for (auto& t : threads) t.join();

    for (int i = 0; i <= kQueued; ++i) EXPECT_EQ(results[i], StoreStatus::Ok) << "request " << i;
    EXPECT_EQ(sqlite->GetStats().batches - before.batches, 2u);
    // Each answer carries its own row's id.
    auto rows = store->Query("SELECT id, player_id, receipt FROM payments").value;
    ASSERT_EQ(rows.size(), static_cast<size_t>(kQueued));
    for (auto& row : rows) {
        int64_t player = row["player_id"].get<int64_t>();
        EXPECT_EQ(row["id"].get<int64_t>(), ids[static_cast<size_t>(player)]);
        EXPECT_EQ(row["receipt"], "receipt-" + std::to_string(player));
    }
}

// Asynchronous writes: the call returns at once, the answer comes from the writer after the
// commit (the row is there for any reader when it comes), and closing the store answers every
// write still queued, each having been written.
TEST(SqliteStore, AsynchronousWritesAreAnsweredAfterTheirCommitAndAllBeforeClosing) {
    auto db = MakeTestDb("sqlite");
    StoreOptions options;
    options.busyTimeoutMs = 60000;
    auto store = OpenOrFail(*db, options);
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->AsyncWrites());
    OutsideWriteLock outside;
    ASSERT_NO_FATAL_FAILURE(outside.Hold(db->spec.substr(7)));

    constexpr int kWrites = 40;
    struct Answer {
        StoreStatus status = StoreStatus::Unavailable;
        int64_t visible = -1;   // the player's rows a reader sees when the answer comes
    };
    std::mutex mutex;
    std::vector<Answer> answers(kWrites);
    std::atomic<int> answered{0};
    Store* s = store.get();
    for (int i = 0; i < kWrites; ++i) {
        std::vector<ProgressRecord> records = {{"L1", 1, 2.5, 1}, {"L2", 1, 3.5, 0}};
        s->AddProgressAsync(1, 100 + i, records, 0, [&, s, i](StoreResult<bool> r) {
            auto rows = s->Query("SELECT COUNT(*) AS n FROM progress WHERE player_id=?1", {int64_t{100 + i}});
            std::lock_guard lock(mutex);
            answers[i].status = r.status;
            if (rows.ok()) answers[i].visible = rows.value[0]["n"].get<int64_t>();
            ++answered;
        });
    }
    // Every call has returned while the writer cannot commit: nothing is answered yet.
    EXPECT_EQ(answered, 0);
    ASSERT_NO_FATAL_FAILURE(outside.Release());
    store.reset();   // at once: the writes still queued are written and answered first
    EXPECT_EQ(answered, kWrites);
    for (int i = 0; i < kWrites; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(answers[i].status, StoreStatus::Ok);
        EXPECT_EQ(answers[i].visible, 2);
    }
    auto reopened = OpenOrFail(*db, options);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->Query("SELECT COUNT(*) AS n FROM progress").value[0]["n"], 2 * kWrites);
}

// Reads that never pause keep a log from starting over by itself; the store's checkpoints still
// bring it back to the start, so its file stays small however long the load goes on.
TEST(SqliteStore, TheLogStaysSmallUnderSteadyReadsAndWrites) {
    auto db = MakeTestDb("sqlite");
    StoreOptions options;
    options.sqliteCheckpointPages = 1000;   // several checkpoints within this test's writes
    auto store = OpenOrFail(*db, options);
    ASSERT_TRUE(store);
    std::filesystem::path wal = db->spec.substr(7) + "-wal";
    std::atomic<bool> writing{true};
    std::atomic<int> failures{0};
    std::vector<std::thread> readers, writers;
    for (int r = 0; r < 4; ++r)
        readers.emplace_back([&] {
            for (int n = 0; writing && n < 10'000'000; ++n)
                if (!store->PlayerExists(1, n % 64).ok()) ++failures;
        });
    std::atomic<uintmax_t> largest{0};
    std::string step(200, 's');
    for (int w = 0; w < 8; ++w)
        writers.emplace_back([&, w] {
            for (int i = 0; i < 2000; ++i) {
                std::vector<ProgressRecord> records(3, ProgressRecord{step, 1, 2.5, 1});
                if (!store->AddProgress(1, (w * 2000 + i) % 64 + 1, records, i).ok()) ++failures;
                std::error_code ec;
                uintmax_t size = std::filesystem::file_size(wal, ec);
                if (!ec && size > largest) largest = size;
            }
        });
    for (auto& t : writers) t.join();
    writing = false;
    for (auto& t : readers) t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(store->Query("SELECT COUNT(*) AS n FROM progress").value[0]["n"], 8 * 2000 * 3);
    // 48 000 records of about 250 bytes fill some 16 MB of pages; the log never holds much more
    // than the thousand pages after which a checkpoint is asked for.
    EXPECT_LT(largest.load(), uintmax_t{12} << 20) << "largest log file: " << largest.load() << " bytes";
}

TEST(SqliteStore, OpenStoreNamesTheEngineBySpec) {
    auto db = MakeTestDb("sqlite");
    std::string path = db->spec.substr(7);
    std::string error;
    auto plain = OpenStore(path, {}, error);   // a bare path is a SQLite file too
    ASSERT_TRUE(plain) << error;
    EXPECT_EQ(plain->Engine(), "sqlite");
    plain.reset();
    for (const char* bad : {":memory:", "sqlite:", "sqlite:/nonexistent-dir/x/gm.sqlite"}) {
        error.clear();
        EXPECT_FALSE(OpenStore(bad, {}, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

// The disk refuses writes (full, failing): the requests of that commit answer Unavailable with
// nothing of them kept, reads go on, and once the disk takes writes again so does the store.
TEST(SqliteStore, AFailingDiskFailsItsRequestsAndTheStoreGoesOnAfterwards) {
    FaultVfs::Install();
    auto db = MakeTestDb("sqlite");
    auto store = OpenOrFail(*db);
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->AddPushToken(1, 1, "before", 0).ok());

    FaultVfs::FailWrites(1000000);
    int failedBefore = FaultVfs::FailedWrites();
    for (const char* token : {"lost-1", "lost-2"}) EXPECT_FALSE(store->AddPushToken(1, 1, token, 0).ok()) << token;
    EXPECT_FALSE(store->Handshake(1, Device("dev"), nullptr, 0).ok());
    EXPECT_GT(FaultVfs::FailedWrites(), failedBefore);   // the layer really refused writes
    EXPECT_TRUE(store->Ping());
    FaultVfs::FailWrites(0);

    ASSERT_TRUE(store->AddPushToken(1, 1, "after", 0).ok());
    auto tokens = [&](Store& s) {
        std::vector<std::string> out;
        for (auto& r : s.Query("SELECT push_token FROM push_tokens ORDER BY id").value) out.push_back(r["push_token"]);
        return out;
    };
    std::vector<std::string> expected = {"before", "after"};
    EXPECT_EQ(tokens(*store), expected);
    EXPECT_EQ(store->Query("SELECT COUNT(*) AS n FROM devices").value[0]["n"], 0);
    store.reset();
    store = OpenOrFail(*db);
    ASSERT_TRUE(store);
    EXPECT_EQ(tokens(*store), expected);
}

// The commit and the disk's flush are separate steps: a write is visible once committed, but
// answered only when a flush of the log has covered it.
TEST(SqliteStore, AWriteIsAnsweredOnlyOnceTheLogIsFlushed) {
    FaultVfs::Install();
    auto db = MakeTestDb("sqlite");
    auto store = OpenOrFail(*db);
    ASSERT_TRUE(store);
    auto count = [&] { return store->Query("SELECT COUNT(*) AS n FROM push_tokens").value[0]["n"].get<int64_t>(); };
    FaultVfs::HoldSyncs(true);
    int syncsBefore = FaultVfs::Syncs();
    std::atomic<int> answered{0};
    std::atomic<bool> ok{false};
    store->AddPushTokenAsync(1, 1, "held", 0, [&](StoreResult<bool> r) {
        ok = r.ok();
        ++answered;
    });
    bool flushing = WaitUntil([&] { return count() == 1 && FaultVfs::Syncs() > syncsBefore; }, 20);
    EXPECT_TRUE(flushing);
    // Committed, the flush still running: no answer comes, however long it is waited for.
    EXPECT_FALSE(WaitUntil([&] { return answered > 0; }, 1));
    FaultVfs::HoldSyncs(false);
    EXPECT_TRUE(WaitUntil([&] { return answered == 1; }, 20));
    EXPECT_TRUE(ok);
}

// With synchronous=NORMAL a write is answered at its commit: no flush is waited for (the log is
// flushed at checkpoints), and what was answered is there after a reopen.
TEST(SqliteStore, NormalDurabilityAnswersAtTheCommitWithoutAFlush) {
    FaultVfs::Install();
    auto db = MakeTestDb("sqlite");
    StoreOptions options;
    options.synchronousFull = false;
    auto store = OpenOrFail(*db, options);
    ASSERT_TRUE(store);
    FaultVfs::HoldSyncs(true);
    int syncsBefore = FaultVfs::Syncs();
    bool answered = store->AddPushToken(1, 1, "normal", 0).ok();   // would wait forever for a held flush
    FaultVfs::HoldSyncs(false);
    EXPECT_TRUE(answered);
    EXPECT_EQ(FaultVfs::Syncs(), syncsBefore);
    store.reset();
    store = OpenOrFail(*db, options);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->Query("SELECT push_token FROM push_tokens").value, (json{{{"push_token", "normal"}}}));
}

// A failed flush leaves the log in doubt: what it covered answers Unavailable, the store takes
// no more writes and reports itself down, and reopened (SQLite recovering the log) it works again.
TEST(SqliteStore, AFailedFlushFailsItsWritesAndTheStoreUntilItIsReopened) {
    FaultVfs::Install();
    auto db = MakeTestDb("sqlite");
    auto store = OpenOrFail(*db);
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->AddPushToken(1, 1, "before", 0).ok());
    FaultVfs::FailSyncs(1);
    EXPECT_EQ(store->AddPushToken(1, 1, "in-doubt", 0).status, StoreStatus::Unavailable);
    FaultVfs::FailSyncs(0);
    EXPECT_FALSE(store->Ping());
    EXPECT_EQ(store->AddPushToken(1, 1, "refused", 0).status, StoreStatus::Unavailable);
    store.reset();

    store = OpenOrFail(*db);
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->Ping());
    ASSERT_TRUE(store->AddPushToken(1, 1, "after", 0).ok());
    auto rows = store->Query("SELECT push_token FROM push_tokens WHERE push_token IN ('before', 'refused', 'after') "
                             "ORDER BY id").value;
    EXPECT_EQ(rows, (json{{{"push_token", "before"}}, {{"push_token", "after"}}}));
}

// A request whose statement hits a disk error mid-transaction (its rows spill from the cache):
// SQLite may drop the whole transaction. That request fails; the others of its batch still commit.
TEST(SqliteStore, ADiskErrorInsideABatchFailsOnlyTheRequestThatMetIt) {
    FaultVfs::Install();
    auto db = MakeTestDb("sqlite");
    StoreOptions options;
    options.busyTimeoutMs = 60000;
    auto store = OpenOrFail(*db, options);
    ASSERT_TRUE(store);
    auto* sqlite = dynamic_cast<SqliteStore*>(store.get());
    ASSERT_TRUE(sqlite);
    auto waitFor = [&](auto done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done(sqlite->GetStats()) && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        return done(sqlite->GetStats());
    };
    OutsideWriteLock outside;
    ASSERT_NO_FATAL_FAILURE(outside.Hold(db->spec.substr(7)));

    // The writer takes a request that changes nothing (its commit writes nothing) and waits for
    // the lock; the three behind it queue up as one batch.
    std::vector<std::thread> threads;
    threads.reserve(4);
    std::vector<StoreStatus> results(4, StoreStatus::Unavailable);
    threads.emplace_back([&] { results[0] = store->Transaction({{"UPDATE push_tokens SET push_token='x' WHERE 0", {}}}).status; });
    ASSERT_TRUE(waitFor([](const SqliteStore::Stats& s) { return s.running == 1; }));
    threads.emplace_back([&] { results[1] = store->AddPushToken(1, 1, "a", 0).status; });
    ASSERT_TRUE(waitFor([](const SqliteStore::Stats& s) { return s.queued == 1; }));
    threads.emplace_back([&] {
        // About 40 MB of rows: more than the page cache holds, so they are written out mid-way.
        results[2] = store->Transaction({{"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 20000) "
                                          "INSERT INTO push_tokens(game_id, player_id, push_token, received_ms) "
                                          "SELECT 1, 2, hex(randomblob(1000)), x FROM n",
                                          {}}}).status;
    });
    ASSERT_TRUE(waitFor([](const SqliteStore::Stats& s) { return s.queued == 2; }));
    threads.emplace_back([&] { results[3] = store->AddPushToken(1, 1, "c", 0).status; });
    ASSERT_TRUE(waitFor([](const SqliteStore::Stats& s) { return s.queued == 3; }));
    int failedBefore = FaultVfs::FailedWrites();
    FaultVfs::FailWrites(1);
    ASSERT_NO_FATAL_FAILURE(outside.Release());
    for (auto& t : threads) t.join();
    FaultVfs::FailWrites(0);

    EXPECT_EQ(FaultVfs::FailedWrites(), failedBefore + 1);
    std::vector<StoreStatus> expected = {StoreStatus::Ok, StoreStatus::Ok, StoreStatus::Unavailable, StoreStatus::Ok};
    EXPECT_EQ(results, expected);
    auto rows = store->Query("SELECT push_token FROM push_tokens ORDER BY id").value;
    EXPECT_EQ(rows, (json{{{"push_token", "a"}}, {{"push_token", "c"}}}));
}

} // namespace
