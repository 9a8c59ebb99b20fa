/*
 * Stores the events and handshakes of players through SqlConn, with the same SQL for both
 * dialects, and brings a database up to the current schema. A write prepares its values first,
 * hands a function over SqlConn to WriteAsync or WriteOneAsync, and answers through the `done`
 * callback. WriteOneAsync takes work of a single statement; work whose statements must hold
 * together goes to WriteAsync. What such work finds out reaches the callback through a shared_ptr
 * that both hold. The synchronous forms start the asynchronous ones and block until the answer
 * comes. MigrateSchema stands apart and drives its own transactions on one connection.
 */
#include "SqlStore.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>

namespace GmService {

using nlohmann::json;

// Wall-clock time in milliseconds since the Unix epoch. It can jump when the system clock is set,
// so it suits stored timestamps but not the measuring of durations.
int64_t StoreNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Three outcomes: nullopt when the statement failed, JSON null when there is no row or the value
// is SQL NULL, otherwise the value. Callers test for failure first and is_null() second. A row is
// a JSON object, which nlohmann::json orders by key and not by SELECT position, so a query used
// here should return one column.
std::optional<json> SqlConn::Value(const std::string& sql, const std::vector<SqlValue>& args) {
    auto rows = Rows(sql, args);
    if (!rows) return std::nullopt;
    if (rows->empty() || (*rows)[0].empty()) return json(nullptr);
    return (*rows)[0].begin().value();
}

namespace {

// Draws an id without looking at the database, so a clash is possible and the caller has to detect
// it. The generator is thread_local, so threads need no lock to draw.
int64_t RandomPlayerId() {
    // Ids use most of the positive 64-bit range, so clients that read ids as doubles show up.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    // Both bounds are inclusive: from 4294967296, which no longer fits 32 bits, up to 2^62 - 1,
    // which leaves room below the int64_t maximum.
    std::uniform_int_distribution<int64_t> dist(int64_t{1} << 32, (int64_t{1} << 62) - 1);
    return dist(rng);
}

// Records of one request go in multi-row INSERTs of up to this many rows: one statement (atomic by
// itself) for a usual upload, and a bounded number of statement texts to prepare.
constexpr size_t kRowsPerStatement = 32;

// Decides between WriteOneAsync and WriteAsync: 1 to 32 rows fit one statement, 33 need two. Zero
// rows give false as well, since there is then no statement to run; that work goes to WriteAsync
// and succeeds without writing.
bool OneStatement(size_t rows) { return rows > 0 && rows <= kRowsPerStatement; }

// "<head> VALUES(?1,…,?k),(?k+1,…)<tail>" for `rows` rows of `k` values.
std::string InsertRows(const char* head, size_t k, size_t rows, const char* tail = "") {
    std::string sql = std::string(head) + " VALUES";
    // `n` runs on across the rows and is not reset for each one, so the placeholders match one
    // flat argument list. With k = 2 and rows = 2 the text is VALUES(?1,?2),(?3,?4).
    size_t n = 0;
    for (size_t r = 0; r < rows; ++r) {
        sql += r ? ",(" : "(";
        for (size_t i = 0; i < k; ++i) sql += (i ? ",?" : "?") + std::to_string(++n);
        sql += ")";
    }
    return sql + tail;
}

// Statements of one request, made before it is queued: the writer only binds and runs them.
using Statements = std::vector<std::pair<const std::string*, std::vector<SqlValue>>>;

// The multi-row INSERTs of the request path.
struct ProgressInsert {
    // The column order here is the order in which ProgressRows lays out its values, and `values`
    // has to equal the number of columns. A new column means changing all three together.
    static constexpr const char* head =
        "INSERT INTO progress(game_id, player_id, step_name, step_count, step_duration, status, received_ms)";
    static constexpr size_t values = 7;
    static constexpr const char* tail = "";
};
// Conflicting rows are skipped instead of failing the statement. A key that is already stored, or
// that occurs twice in one upload, therefore does not stop the other entries and is not counted as
// a changed row.
struct SessionEntryInsert {
    static constexpr const char* head =
        "INSERT INTO session_entries(game_id, entry_key, player_id, duration, impression_data, received_ms)";
    static constexpr size_t values = 6;
    static constexpr const char* tail = " ON CONFLICT DO NOTHING";
};

// The text of an INSERT of 1 … kRowsPerStatement rows, made once.
template <typename Insert>
const std::string& RowsText(size_t rows) {
    // Each Insert type gets its own table, built on first use; C++ makes that initialisation
    // thread-safe. Entry n holds the text for n rows and entry 0 stays empty, so callers must pass
    // 1 to kRowsPerStatement. The vector does not change afterwards, which lets Statements keep
    // plain pointers to its strings.
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> t(kRowsPerStatement + 1);
        for (size_t n = 1; n <= kRowsPerStatement; ++n) t[n] = InsertRows(Insert::head, Insert::values, n, Insert::tail);
        return t;
    }();
    return texts[rows];
}

// Cuts the records into groups of up to 32, keeping their order: 70 records become statements of
// 32, 32 and 6 rows. No records give an empty list. All rows carry the same nowMs, so one upload
// has one arrival time.
Statements ProgressRows(int64_t gameId, int64_t playerId, const std::vector<ProgressRecord>& records, int64_t nowMs) {
    Statements out;
    for (size_t from = 0; from < records.size(); from += kRowsPerStatement) {
        size_t n = std::min(kRowsPerStatement, records.size() - from);
        std::vector<SqlValue> args;
        args.reserve(n * 7);
        for (size_t i = from; i < from + n; ++i) {
            const auto& r = records[i];
            // Seven values per record, in the column order of ProgressInsert::head. A full
            // statement binds 32 * 7 = 224 values.
            args.insert(args.end(), {gameId, playerId, r.stepName, r.stepCount, r.stepDuration, int64_t{r.status}, nowMs});
        }
        out.emplace_back(&RowsText<ProgressInsert>(n), std::move(args));
    }
    return out;
}

// Runs them in order; false at the first failure. `changed` (when given) adds up the rows changed.
bool RunAll(SqlConn& c, const Statements& statements, int64_t* changed = nullptr) {
    // A statement that changes no row still counts as success; only a missing result ends the
    // loop. On failure `changed` keeps the sum of the statements before it, so it means something
    // only together with a true return.
    for (const auto& [sql, args] : statements) {
        auto n = c.Exec(*sql, args);
        if (!n) return false;
        if (changed) *changed += *n;
    }
    return true;
}

} // namespace

namespace {

// A synchronous call on an asynchronous one: starts it and waits for its answer. (On an engine
// that answers before returning, nothing waits.)
template <typename T, typename Start>
StoreResult<T> Await(Start start) {
    struct Wait {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
        StoreResult<T> result;
    };
    // The state is shared and not on this stack frame: the callback may still be leaving its lock
    // when the waiter has already seen `done` and returned. The last of the two to finish frees
    // the mutex.
    auto w = std::make_shared<Wait>();
    start([w](StoreResult<T> r) {
        std::lock_guard lock(w->mutex);
        w->result = std::move(r);
        w->done = true;
        w->cv.notify_one();
    });
    std::unique_lock lock(w->mutex);
    // The predicate covers an answer that arrived before the wait began, and spurious wake-ups.
    // There is no timeout: `start` must lead to exactly one call of its callback, and a thread
    // that has to deliver that callback itself would block forever here.
    w->cv.wait(lock, [&] { return w->done; });
    return std::move(w->result);
}

// The work of a write that is one statement (`sql` a string constant).
std::function<bool(SqlConn&)> ExecOne(const char* sql, std::vector<SqlValue> args) {
    // Keeps the `sql` pointer and not a copy of the text, hence the need for a constant. The
    // arguments are only read, so the work can run more than once with the same values.
    return [sql, args = std::move(args)](SqlConn& c) { return c.Exec(sql, args).has_value(); };
}

// The answer of a write whose result is fixed before it runs.
template <typename T>
std::function<void(StoreStatus)> Answer(StoreDone<T> done, T value) {
    // The value is filled in only for StoreStatus::Ok; with another status the caller gets the
    // default value of StoreResult, so the status has to be looked at first.
    return [done = std::move(done), value = std::move(value)](StoreStatus s) {
        StoreResult<T> r;
        r.status = s;
        if (s == StoreStatus::Ok) r.value = value;
        done(std::move(r));
    };
}

// Parameters ?1 to ?11 are the `details` of HandshakeAsync in their order; ?12 and ?13 are the
// game and the player, appended by the caller. The count is raised inside SQL, so two handshakes
// at once do not lose one.
constexpr const char* kRecordHandshake =
    "UPDATE players SET last_seen_ms=?1, init_count=init_count+1, platform=?2, environment=?3, "
    "user_age=?4, lang=?5, device_model=?6, device_os=?7, client_version=?8, "
    "advertiser_id=CASE WHEN ?9='' THEN advertiser_id ELSE ?9 END, ref_source=?10, adjust_id=?11 "
    "WHERE game_id=?12 AND player_id=?13";

} // namespace

void SqlStore::HandshakeAsync(int64_t gameId, const PlayerInfo& p, std::optional<AbTestChoice> abTest, int64_t nowMs,
                              StoreDone<HandshakeResult> done) {
    // The order serves two statements: ?1 to ?11 of kRecordHandshake, and ?5 to ?15 of the players
    // INSERT, where four values stand in front. The first element, nowMs, is last_seen_ms in both.
    // Moving an element means renumbering both statements.
    std::vector<SqlValue> details = {nowMs, p.platform, p.environment, p.userAge, p.lang, p.deviceModel,
                                     p.deviceOs, p.clientVersion, p.advertiserId, p.refSource, p.adjustId};
    // A device's player never changes once stored, nor does a stored group unless the player
    // changes it: for a returning device both are read without the writer, which then only
    // records the handshake (one statement).
    {
        std::optional<int64_t> known;
        std::optional<int> knownGroup;
        // The results are cleared at the start, so nothing of an earlier run of this function
        // could remain. Finding no device is a success that leaves `known` empty; false is
        // returned only when a query fails.
        auto read = Read([&](SqlConn& c) {
            known.reset();
            knownGroup.reset();
            auto found = c.Value("SELECT player_id FROM devices WHERE game_id=?1 AND device_id=?2", {gameId, p.deviceId});
            if (!found) return false;
            if (found->is_null()) return true;
            known = found->get<int64_t>();
            if (!abTest) return true;
            auto group = c.Value("SELECT ab_test_group FROM ab_assignments WHERE game_id=?1 AND player_id=?2 AND ab_test_id=?3",
                                 {gameId, *known, int64_t{abTest->abTestId}});
            if (!group) return false;
            if (!group->is_null()) knownGroup = group->get<int>();
            return true;
        });
        if (read != StoreStatus::Ok) return done(Result(read, HandshakeResult{}));
        // The short path needs everything already stored: the device's player and, if a test was
        // asked for, the player's group. A known player without a group takes the long path below,
        // because a group then has to be drawn and written.
        if (known && (!abTest || knownGroup)) {
            details.push_back(gameId);
            details.push_back(*known);
            HandshakeResult out{*known, knownGroup};
            WriteOneAsync(ExecOne(kRecordHandshake, std::move(details)), Answer(std::move(done), out));
            return;
        }
    }
    // The long path, for a new device or a missing group. `out` is shared because the work fills
    // it in and the callback reads it after this method has returned.
    auto out = std::make_shared<HandshakeResult>();
    auto work = [out, gameId, deviceId = p.deviceId, details = std::move(details), abTest = std::move(abTest),
                 nowMs](SqlConn& c) {
        *out = {};
        const char* findDevice = "SELECT player_id FROM devices WHERE game_id=?1 AND device_id=?2";
        // Looks the device up again instead of relying on the read above: another request may have
        // registered it between that read and this write.
        auto found = c.Value(findDevice, {gameId, deviceId});
        if (!found) return false;
        bool created = false;
        if (found->is_null()) {
            // Claims the device row first, then inserts the player under the drawn id. `found`
            // stays null as long as no other request owns the device, so the loop ends when a
            // player was created, when the winner was found, or after 8 draws that all clashed.
            for (int attempt = 0; attempt < 8 && !created && found->is_null(); ++attempt) {
                int64_t id = RandomPlayerId();
                // Two servers may register the device at the same moment: one insert wins, the
                // other waits for it and reads the winner's player.
                auto claimed = c.Rows("INSERT INTO devices(game_id, device_id, player_id, created_ms) "
                                      "VALUES(?1,?2,?3,?4) ON CONFLICT DO NOTHING RETURNING player_id",
                                      {gameId, deviceId, id, nowMs});
                if (!claimed) return false;
                // DO NOTHING together with RETURNING gives no row on a conflict, which tells a
                // lost race from a failed statement. Leaving the loop with `found` set sends this
                // request on as a returning device.
                if (claimed->empty()) {
                    found = c.Value(findDevice, {gameId, deviceId});
                    if (!found || found->is_null()) return false;
                    break;
                }
                // Values ?1 to ?4 are the id, game, device and creation time; the eleven details
                // follow as ?5 to ?15. init_count is the literal 1 in the statement, so this first
                // handshake is already counted.
                std::vector<SqlValue> args = {id, gameId, deviceId, nowMs};
                args.insert(args.end(), details.begin(), details.end());
                auto inserted = c.Exec(
                    "INSERT INTO players(player_id, game_id, device_id, created_ms, last_seen_ms, init_count, "
                    "platform, environment, user_age, lang, device_model, device_os, client_version, advertiser_id, "
                    "ref_source, adjust_id) VALUES(?1,?2,?3,?4,?5,1,?6,?7,?8,?9,?10,?11,?12,NULLIF(?13,''),?14,?15) "
                    "ON CONFLICT DO NOTHING",
                    args);
                if (!inserted) return false;
                // One changed row means the id was free in this game. Zero means the key (game_id,
                // player_id) is taken; the device row just claimed names that id and has to go
                // before the next draw, or the next claim would conflict with it.
                if (*inserted == 1) {
                    created = true;
                    out->playerId = id;
                } else if (!c.Exec("DELETE FROM devices WHERE game_id=?1 AND device_id=?2", {gameId, deviceId})) {
                    return false;   // the id belongs to another device: draw again
                }
            }
            // All draws clashed: fail, since there is no player to answer with and `found` holds
            // no id to read below.
            if (!created && found->is_null()) return false;
        }
        // Reached by a device that was already stored and by one that lost the race. Both update
        // the player's row; a player created just now is skipped, or its first handshake would
        // count twice.
        if (!created) {
            out->playerId = found->get<int64_t>();
            auto args = details;
            args.push_back(gameId);
            args.push_back(out->playerId);
            if (!c.Exec(kRecordHandshake, args)) return false;
        }
        // Runs after the player is settled, because the assignment is keyed by player id. Without
        // a test, abGroup stays empty.
        if (abTest) {
            const char* findGroup =
                "SELECT ab_test_group FROM ab_assignments WHERE game_id=?1 AND player_id=?2 AND ab_test_id=?3";
            std::vector<SqlValue> key = {gameId, out->playerId, int64_t{abTest->abTestId}};
            auto group = c.Value(findGroup, key);
            if (!group) return false;
            if (group->is_null()) {
                // Drawn once; a group stored meanwhile by another server wins and is what we answer.
                int64_t drawn = abTest->draw ? abTest->draw() : 0;
                if (!c.Exec("INSERT INTO ab_assignments(game_id, player_id, ab_test_id, ab_test_group, assigned_ms) "
                            "VALUES(?1,?2,?3,?4,?5) ON CONFLICT DO NOTHING",
                            {gameId, out->playerId, int64_t{abTest->abTestId}, drawn, nowMs}))
                    return false;
                // Read again and not taken from `drawn`: if the INSERT met an existing row it
                // wrote nothing, and the stored group is the one that holds. Still finding none is
                // treated as a failure.
                group = c.Value(findGroup, key);
                if (!group || group->is_null()) return false;
            }
            out->abGroup = group->get<int>();
        }
        return true;
    };
    WriteAsync(std::move(work), [out, done = std::move(done)](StoreStatus s) { done(Result(s, *out)); });
}

StoreResult<HandshakeResult> SqlStore::Handshake(int64_t gameId, const PlayerInfo& info, const AbTestChoice* abTest,
                                                 int64_t nowMs) {
    // Turns the nullable pointer into an optional, so the asynchronous form owns its copy of the
    // choice and does not depend on the caller's object.
    std::optional<AbTestChoice> choice;
    if (abTest) choice = *abTest;
    return Await<HandshakeResult>([&](StoreDone<HandshakeResult> d) { HandshakeAsync(gameId, info, choice, nowMs, std::move(d)); });
}

// Selects a constant, so a null value can only mean that no row matched. A failed query is
// reported by the status and must not be read as an unknown player.
StoreResult<bool> SqlStore::PlayerExists(int64_t gameId, int64_t playerId) {
    bool exists = false;
    auto s = Read([&](SqlConn& c) {
        auto v = c.Value("SELECT 1 FROM players WHERE game_id=?1 AND player_id=?2", {gameId, playerId});
        if (!v) return false;
        exists = !v->is_null();
        return true;
    });
    return Result(s, exists);
}

void SqlStore::AddPerformanceAsync(int64_t gameId, const PerformanceReport& r, int64_t nowMs, StoreDone<bool> done) {
    WriteOneAsync(ExecOne("INSERT INTO performance_reports(game_id, device_model, device_os, quality_setting, "
                          "initial_fps, final_fps, received_ms) VALUES(?1,?2,?3,?4,?5,?6,?7)",
                          {gameId, r.deviceModel, r.deviceOs, r.qualitySetting, r.initialFps, r.finalFps, nowMs}),
                  Answer(std::move(done), true));
}

void SqlStore::AddProgressAsync(int64_t gameId, int64_t playerId, const std::vector<ProgressRecord>& records,
                                int64_t nowMs, StoreDone<bool> done) {
    // The rows are built once on the calling thread and shared, so copying the work does not copy
    // the records. The caller's vector is not needed after this call.
    auto rows = std::make_shared<const Statements>(ProgressRows(gameId, playerId, records, nowMs));
    Work work = [rows](SqlConn& c) { return RunAll(c, *rows); };
    if (OneStatement(records.size())) WriteOneAsync(std::move(work), Answer(std::move(done), true));
    else WriteAsync(std::move(work), Answer(std::move(done), true));
}

// Answers true when the batch was stored by this call and false, with an Ok status, when its key
// was already there. A repeat is recognised by game, player and upload id alone; the records are
// not compared. A batch without records still stores its key.
void SqlStore::AddProgressUploadAsync(int64_t gameId, int64_t playerId, const std::string& uploadId,
                                      const std::vector<ProgressRecord>& records, int64_t nowMs, StoreDone<bool> done) {
    auto stored = std::make_shared<bool>(false);
    auto rows = std::make_shared<const Statements>(ProgressRows(gameId, playerId, records, nowMs));
    std::vector<SqlValue> key = {gameId, playerId, uploadId, static_cast<int64_t>(records.size()), nowMs};
    // Uses WriteAsync even for a small batch: the key and the rows are at least two statements for
    // a batch with records, and a key kept without its rows would make the client's retry look
    // like a repeat.
    WriteAsync(
        [stored, rows, key = std::move(key)](SqlConn& c) {
            *stored = false;
            // The key first, in the records' transaction: a concurrent repeat waits on the key's row
            // and then finds it, so a batch is stored once whichever request commits first.
            auto claimed = c.Exec("INSERT INTO progress_uploads(game_id, player_id, upload_id, record_count, received_ms) "
                                  "VALUES(?1,?2,?3,?4,?5) ON CONFLICT DO NOTHING",
                                  key);
            if (!claimed) return false;
            if (*claimed == 0) return true; // a repeat: nothing more is written
            if (!RunAll(c, *rows)) return false;
            *stored = true;
            return true;
        },
        [stored, done = std::move(done)](StoreStatus s) { done(Result(s, *stored)); });
}

void SqlStore::AddLegacySessionAsync(int64_t gameId, int64_t playerId, const LegacySession& l, int64_t nowMs,
                                     StoreDone<bool> done) {
    WriteOneAsync(ExecOne("INSERT INTO legacy_sessions(game_id, player_id, duration, rewarded_watched, "
                          "interstitial_watched, banner_watched, received_ms) VALUES(?1,?2,?3,?4,?5,?6,?7)",
                          {gameId, playerId, l.duration, l.rewardedWatched, l.interstitialWatched, l.bannerWatched, nowMs}),
                  Answer(std::move(done), true));
}

// Answers the number of entries newly stored, not the number sent: of 5 entries with 2 keys
// already stored, the answer is 3.
void SqlStore::AddSessionEntriesAsync(int64_t gameId, int64_t playerId, const std::vector<SessionEntry>& entries,
                                      int64_t nowMs, StoreDone<int> done) {
    // Every entry is stored under the request's player (the front has refused keys naming
    // another player); a re-sent key of this player keeps its first arrival.
    auto rows = std::make_shared<Statements>();
    for (size_t from = 0; from < entries.size(); from += kRowsPerStatement) {
        size_t n = std::min(kRowsPerStatement, entries.size() - from);
        std::vector<SqlValue> args;
        args.reserve(n * 6);
        for (size_t i = from; i < from + n; ++i) {
            const auto& e = entries[i];
            // The order follows SessionEntryInsert::head, where the key stands before the player,
            // unlike the progress rows.
            args.insert(args.end(), {gameId, e.key, playerId, e.duration, e.impressions, nowMs});
        }
        rows->emplace_back(&RowsText<SessionEntryInsert>(n), std::move(args));
    }
    auto added = std::make_shared<int>(0);
    Work work = [rows, added](SqlConn& c) {
        // Counted from zero on each run, so `added` holds the count of the last run and not a sum
        // over several.
        int64_t changed = 0;
        bool ok = RunAll(c, *rows, &changed);
        *added = static_cast<int>(changed);
        return ok;
    };
    Done answer = [added, done = std::move(done)](StoreStatus s) { done(Result(s, *added)); };
    if (OneStatement(entries.size())) WriteOneAsync(std::move(work), std::move(answer));
    else WriteAsync(std::move(work), std::move(answer));
}

// Answers how many entries this call confirmed. The test for NULL keeps the first confirmation
// time, so confirming a key again, or naming a key this player does not have, adds 0 and is no
// error.
void SqlStore::ConfirmSessionEntriesAsync(int64_t gameId, int64_t playerId, const std::vector<std::string>& keys,
                                          int64_t nowMs, StoreDone<int> done) {
    auto confirmed = std::make_shared<int>(0);
    WriteAsync(
        [confirmed, gameId, playerId, keys, nowMs](SqlConn& c) {
            *confirmed = 0;
            for (auto& k : keys) {
                auto n = c.Exec("UPDATE session_entries SET confirmed_ms=?1 WHERE game_id=?2 AND player_id=?3 AND "
                                "entry_key=?4 AND confirmed_ms IS NULL",
                                {nowMs, gameId, playerId, k});
                if (!n) return false;
                *confirmed += static_cast<int>(*n);
            }
            return true;
        },
        [confirmed, done = std::move(done)](StoreStatus s) { done(Result(s, *confirmed)); });
}

// Answers the id the database generated for the payment. Nothing here recognises a receipt that is
// already stored: the same receipt sent twice gives two rows with two ids.
void SqlStore::AddPaymentAsync(int64_t gameId, int64_t playerId, const Payment& p, int64_t nowMs,
                               StoreDone<int64_t> done) {
    auto id = std::make_shared<int64_t>(0);
    std::vector<SqlValue> args = {gameId, playerId, int64_t{p.isSubscription}, p.receipt,
                                  p.price ? SqlValue(*p.price) : SqlValue(nullptr),
                                  p.currency ? SqlValue(*p.currency) : SqlValue(nullptr), int64_t{p.userInitiated}, nowMs};
    WriteOneAsync(
        [id, args = std::move(args)](SqlConn& c) {
            // RETURNING delivers the new id from the INSERT itself, so the work remains one
            // statement and can use WriteOneAsync.
            auto v = c.Value("INSERT INTO payments(game_id, player_id, is_subscription, receipt, price, currency, "
                             "user_initiated, received_ms) VALUES(?1,?2,?3,?4,?5,?6,?7,?8) RETURNING id",
                             args);
            if (!v || !v->is_number_integer()) return false;
            *id = v->get<int64_t>();
            return true;
        },
        [id, done = std::move(done)](StoreStatus s) { done(Result(s, *id)); });
}

void SqlStore::AddPushTokenAsync(int64_t gameId, int64_t playerId, const std::string& token, int64_t nowMs,
                                 StoreDone<bool> done) {
    WriteOneAsync(ExecOne("INSERT INTO push_tokens(game_id, player_id, push_token, received_ms) VALUES(?1,?2,?3,?4)",
                          {gameId, playerId, token, nowMs}),
                  Answer(std::move(done), true));
}

// Adds a row to the history in ab_changes and sets the current group in ab_assignments, creating
// the assignment if there is none. Both statements use the same five values, and a later handshake
// for this test reads the new group.
void SqlStore::ChangeAbGroupAsync(int64_t gameId, int64_t playerId, int abTestId, int group, int64_t nowMs,
                                  StoreDone<bool> done) {
    WriteAsync(
        [args = std::vector<SqlValue>{gameId, playerId, int64_t{abTestId}, int64_t{group}, nowMs}](SqlConn& c) {
            return c.Exec("INSERT INTO ab_changes(game_id, player_id, ab_test_id, ab_test_group, received_ms) "
                          "VALUES(?1,?2,?3,?4,?5)",
                          args) &&
                   c.Exec("INSERT INTO ab_assignments(game_id, player_id, ab_test_id, ab_test_group, assigned_ms) "
                          "VALUES(?1,?2,?3,?4,?5) ON CONFLICT(game_id, player_id, ab_test_id) "
                          "DO UPDATE SET ab_test_group=excluded.ab_test_group, assigned_ms=excluded.assigned_ms",
                          args);
        },
        Answer(std::move(done), true));
}

void SqlStore::SetAdvertiserIdAsync(int64_t gameId, int64_t playerId, const std::string& id, int64_t nowMs,
                                    StoreDone<bool> done) {
    WriteAsync(
        [gameId, playerId, id, nowMs](SqlConn& c) {
            // Exec gives an optional, so && tests whether a statement ran, not how many rows it
            // changed: an UPDATE that matches no player is still a success, and the advertiser_ids
            // row stays.
            return c.Exec("INSERT INTO advertiser_ids(game_id, player_id, advertiser_id, received_ms) VALUES(?1,?2,?3,?4)",
                          {gameId, playerId, id, nowMs}) &&
                   c.Exec("UPDATE players SET advertiser_id=?1 WHERE game_id=?2 AND player_id=?3", {id, gameId, playerId});
        },
        Answer(std::move(done), true));
}

// The synchronous forms.
StoreResult<bool> SqlStore::AddPerformance(int64_t gameId, const PerformanceReport& r, int64_t nowMs) {
    // Capturing by reference is enough in these forms: Await does not return before the answer has
    // come, so the arguments outlive the call.
    return Await<bool>([&](StoreDone<bool> d) { AddPerformanceAsync(gameId, r, nowMs, std::move(d)); });
}
StoreResult<bool> SqlStore::AddProgress(int64_t gameId, int64_t playerId, const std::vector<ProgressRecord>& records,
                                        int64_t nowMs) {
    return Await<bool>([&](StoreDone<bool> d) { AddProgressAsync(gameId, playerId, records, nowMs, std::move(d)); });
}
StoreResult<bool> SqlStore::AddProgressUpload(int64_t gameId, int64_t playerId, const std::string& uploadId,
                                              const std::vector<ProgressRecord>& records, int64_t nowMs) {
    return Await<bool>(
        [&](StoreDone<bool> d) { AddProgressUploadAsync(gameId, playerId, uploadId, records, nowMs, std::move(d)); });
}
StoreResult<bool> SqlStore::AddLegacySession(int64_t gameId, int64_t playerId, const LegacySession& l, int64_t nowMs) {
    return Await<bool>([&](StoreDone<bool> d) { AddLegacySessionAsync(gameId, playerId, l, nowMs, std::move(d)); });
}
StoreResult<int> SqlStore::AddSessionEntries(int64_t gameId, int64_t playerId, const std::vector<SessionEntry>& entries,
                                             int64_t nowMs) {
    return Await<int>([&](StoreDone<int> d) { AddSessionEntriesAsync(gameId, playerId, entries, nowMs, std::move(d)); });
}
StoreResult<int> SqlStore::ConfirmSessionEntries(int64_t gameId, int64_t playerId, const std::vector<std::string>& keys,
                                                 int64_t nowMs) {
    return Await<int>([&](StoreDone<int> d) { ConfirmSessionEntriesAsync(gameId, playerId, keys, nowMs, std::move(d)); });
}
StoreResult<int64_t> SqlStore::AddPayment(int64_t gameId, int64_t playerId, const Payment& p, int64_t nowMs) {
    return Await<int64_t>([&](StoreDone<int64_t> d) { AddPaymentAsync(gameId, playerId, p, nowMs, std::move(d)); });
}
StoreResult<bool> SqlStore::AddPushToken(int64_t gameId, int64_t playerId, const std::string& token, int64_t nowMs) {
    return Await<bool>([&](StoreDone<bool> d) { AddPushTokenAsync(gameId, playerId, token, nowMs, std::move(d)); });
}
StoreResult<bool> SqlStore::ChangeAbGroup(int64_t gameId, int64_t playerId, int abTestId, int group, int64_t nowMs) {
    return Await<bool>([&](StoreDone<bool> d) { ChangeAbGroupAsync(gameId, playerId, abTestId, group, nowMs, std::move(d)); });
}
StoreResult<bool> SqlStore::SetAdvertiserId(int64_t gameId, int64_t playerId, const std::string& id, int64_t nowMs) {
    return Await<bool>([&](StoreDone<bool> d) { SetAdvertiserIdAsync(gameId, playerId, id, nowMs, std::move(d)); });
}

// Goes through Read, so it tells whether a query can be answered and says nothing about writes.
bool SqlStore::Ping() {
    return Read([](SqlConn& c) {
               auto v = c.Value("SELECT 1");
               return v && !v->is_null();
           }) == StoreStatus::Ok;
}

StoreResult<json> SqlStore::Query(const std::string& sql, const std::vector<SqlValue>& args) {
    json rows;
    auto s = Read([&](SqlConn& c) {
        auto r = c.Rows(sql, args);
        if (!r) return false;
        rows = std::move(*r);
        return true;
    });
    return Result(s, rows);
}

// Runs the statements in order, stops at the first failure and answers the sum of the rows they
// changed. The count is cleared inside the work, so a repeated run would not add to an earlier
// one. An empty list answers 0.
StoreResult<int64_t> SqlStore::Transaction(const std::vector<Statement>& statements) {
    int64_t changed = 0;
    auto s = Write([&](SqlConn& c) {
        changed = 0;
        for (auto& [sql, args] : statements) {
            auto n = c.Exec(sql, args);
            if (!n) return false;
            changed += *n;
        }
        return true;
    });
    return Result(s, changed);
}

// Applies one schema version per transaction and starts over until the database is current. A
// database with only the first service's tables is noted as version 1 and raised to 2 in the first
// pass; later passes apply 3, 4 and 5, and a last one finds nothing to do. A failed step is rolled
// back, so the versions committed before it remain and the next start continues from there.
bool MigrateSchema(SqlConn& c, Dialect dialect, const std::vector<std::string>& begin, int64_t nowMs,
                   std::string& error) {
    const int current = CurrentSchemaVersion();
    // Callers build the message, LastError() included, before this runs, so the ROLLBACK cannot
    // replace the error being reported. Its own result is ignored, as there may be no open
    // transaction when `begin` itself failed.
    auto fail = [&](const std::string& what) {
        error = what;
        c.Exec("ROLLBACK");
        return false;
    };
    for (;;) {
        for (auto& b : begin)
            if (!c.Exec(b)) return fail("cannot start the schema check: " + c.LastError());
        if (!c.Exec(SchemaVersionTableSql(dialect))) return fail("cannot create schema_version: " + c.LastError());
        // Read anew in each pass, inside the transaction, so versions committed meanwhile by
        // another server are seen and not applied again. MAX over an empty table is NULL, which
        // counts as version 0.
        auto v = c.Value("SELECT MAX(version) FROM schema_version");
        if (!v) return fail("cannot read schema_version: " + c.LastError());
        int64_t version = v->is_null() ? 0 : v->get<int64_t>();
        if (version == 0) {
            // Databases of the first service have its tables and no schema_version: version 1.
            auto legacy = c.Value(dialect == Dialect::Sqlite
                                      ? "SELECT 1 FROM sqlite_master WHERE type='table' AND name='players'"
                                      : "SELECT 1 FROM information_schema.tables WHERE table_schema=current_schema() "
                                        "AND table_name='players'");
            if (!legacy) return fail("cannot inspect the database: " + c.LastError());
            // Version 1 must be skipped here, because its CREATE TABLE statements have no IF NOT
            // EXISTS and would fail on the existing tables. The record is part of the same
            // transaction as the step to version 2.
            if (!legacy->is_null()) {
                if (!c.Exec("INSERT INTO schema_version(version, applied_ms) VALUES(1, ?1)", {nowMs}))
                    return fail("cannot record schema version 1: " + c.LastError());
                version = 1;
            }
        }
        // Refusing newer databases also keeps the index into SchemaSteps() below its size.
        if (version > current)
            return fail("the database has schema version " + std::to_string(version) + ", newer than this gm-server's " +
                        std::to_string(current) + "; run a newer gm-server");
        if (version == current) {
            // The transaction was opened even though no step is due; committing ends it and keeps
            // schema_version if it was created in this pass.
            if (!c.Exec("COMMIT")) return fail("cannot commit the schema check: " + c.LastError());
            return true;
        }
        // The list counts from 0, so the entry at index `version` leads to version + 1: at version
        // 2, SchemaSteps()[2] is Version3().
        for (auto& op : SchemaSteps()[static_cast<size_t>(version)])
            for (auto& sql : RenderOp(op, dialect))
                if (!c.Exec(sql))
                    return fail("schema step " + std::to_string(version + 1) + " failed: " + c.LastError());
        // The version is recorded in the transaction of its step, so the schema and its number
        // change together. COMMIT runs only if the record was written.
        if (!c.Exec("INSERT INTO schema_version(version, applied_ms) VALUES(?1, ?2)", {version + 1, nowMs}) ||
            !c.Exec("COMMIT"))
            return fail("cannot record schema version " + std::to_string(version + 1) + ": " + c.LastError());
    }
}

} // namespace GmService
