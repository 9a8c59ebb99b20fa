/*
 * Stores players, A/B assignments and reported events in one SQLite connection shared by the
 * calling threads. Open creates the tables; after that, writes go through ExecChanged and reads
 * through Query, both of which take a cached statement from Prepare, fill it with Bind and step it
 * to its end. A recursive mutex guards the connection and the statement cache, so a method may
 * hold it across several steps while the methods it calls lock it again. Before a successful Open,
 * and after Close, statements cannot be prepared: writes report failure and reads come back empty.
 */
#include "GmStore.h"

#include <random>

namespace GmService {

using nlohmann::json;

namespace {
// Runs on each Open, so a database that already has the tables keeps them as they are: a column
// added here does not reach an existing file. UNIQUE(game_id, device_id) is what limits a device
// to one player per game, while player_id alone is the key across all games. The tables with
// AUTOINCREMENT never reuse an id, so ordering by id gives insertion order.
const char* kSchema = R"SQL(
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
)SQL";
} // namespace

GmStore::~GmStore() { Close(); }

// Leaves the object ready for another Open, and a second call does nothing more. Cached statement
// pointers die here.
void GmStore::Close() {
    std::lock_guard lock(_mutex);
    // Statements go before the connection: sqlite3_close refuses to close while prepared
    // statements are still open.
    for (auto& [sql, s] : _statements) sqlite3_finalize(s);
    _statements.clear();
    if (_db) sqlite3_close(_db);
    _db = nullptr;
}

bool GmStore::Open(const std::string& path, std::string& error) {
    std::lock_guard lock(_mutex);
    // Drops an earlier connection first, so a second Open neither leaks it nor keeps statements
    // that belong to it. The lock is already held here, which works because the mutex is
    // recursive.
    Close();
    if (sqlite3_open_v2(path.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails. It holds the message, so the
        // text is copied before Close releases it; a null handle means the handle itself could not
        // be allocated.
        error = "cannot open database " + path + ": " + (_db ? sqlite3_errmsg(_db) : "out of memory");
        Close();
        return false;
    }
    // Set before the setup script, so that the script too waits up to 5 seconds for a lock held by
    // another connection instead of failing at once.
    sqlite3_busy_timeout(_db, 5000);
    char* msg = nullptr;
    std::string setup = std::string("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;") + kSchema;
    if (sqlite3_exec(_db, setup.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
        error = std::string("cannot set up database ") + path + ": " + (msg ? msg : "?");
        sqlite3_free(msg);
        Close();
        return false;
    }
    return true;
}

// The caller must hold the mutex and be done with the statement before asking for the same SQL
// again, since both uses share one object. The cache owns the result and is keyed by the full SQL
// text, so values belong in the arguments: text that varied per call would add an entry each time.
sqlite3_stmt* GmStore::Prepare(const std::string& sql) {
    auto it = _statements.find(sql);
    if (it != _statements.end()) {
        sqlite3_reset(it->second);
        // A reset alone keeps the old bindings. Clearing them makes a parameter without an
        // argument NULL rather than a value from the previous call.
        sqlite3_clear_bindings(it->second);
        return it->second;
    }
    sqlite3_stmt* s = nullptr;
    if (!_db || sqlite3_prepare_v2(_db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) return nullptr;
    _statements[sql] = s;
    return s;
}

bool GmStore::Bind(sqlite3_stmt* s, const std::vector<SqlValue>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        // SQLite counts parameters from 1, so args[0] fills ?1. More arguments than the statement
        // has parameters ends in a range error and false.
        int idx = static_cast<int>(i + 1);
        int rc = std::visit(
            [&](const auto& v) -> int {
                using T = std::decay_t<decltype(v)>;
                // The choice is made at compile time for each alternative of the variant. Text is
                // bound by length with SQLITE_TRANSIENT, so SQLite takes its own copy and the
                // cached statement never points into the caller's arguments.
                if constexpr (std::is_same_v<T, std::nullptr_t>) return sqlite3_bind_null(s, idx);
                else if constexpr (std::is_same_v<T, int64_t>) return sqlite3_bind_int64(s, idx, v);
                else if constexpr (std::is_same_v<T, double>) return sqlite3_bind_double(s, idx, v);
                else return sqlite3_bind_text(s, idx, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
            },
            args[i]);
        if (rc != SQLITE_OK) return false;
    }
    return true;
}

bool GmStore::StepDone(sqlite3_stmt* s) {
    int rc;
    // Rows are stepped over and dropped, so a statement that returns some still runs to
    // completion.
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {}
    bool ok = rc == SQLITE_DONE;
    // Done on failure too: a statement left unreset could keep its locks and hold up a later
    // commit.
    sqlite3_reset(s);
    return ok;
}

bool GmStore::Exec(const std::string& sql, const std::vector<SqlValue>& args) {
    return ExecChanged(sql, args).has_value();
}

std::optional<bool> GmStore::ExecChanged(const std::string& sql, const std::vector<SqlValue>& args) {
    std::lock_guard lock(_mutex);
    sqlite3_stmt* s = Prepare(sql);
    if (!s || !Bind(s, args) || !StepDone(s)) return std::nullopt;
    // SQLite updates this count only for INSERT, UPDATE and DELETE. After BEGIN or COMMIT it still
    // describes an earlier statement, so the flag has no meaning there and Exec ignores it.
    return sqlite3_changes(_db) > 0;
}

// Holds the mutex from BEGIN to COMMIT, because another thread's statement on the shared
// connection would otherwise join this transaction. It cannot be nested: SQLite rejects a BEGIN
// inside a transaction.
bool GmStore::Transaction(const std::vector<std::pair<std::string, std::vector<SqlValue>>>& statements,
                          int* changedRows) {
    std::lock_guard lock(_mutex);
    // IMMEDIATE takes the write lock up front, so waiting for another writer happens here and not
    // halfway through the statements.
    if (!Exec("BEGIN IMMEDIATE", {})) return false;
    int changed = 0;
    for (const auto& [sql, args] : statements) {
        auto r = ExecChanged(sql, args);
        if (!r) { Exec("ROLLBACK", {}); return false; }
        // Counts statements that changed something, not rows: an UPDATE of three rows followed by
        // an ignored INSERT gives 1.
        changed += *r ? 1 : 0;
    }
    // A COMMIT that fails can leave the transaction open, which would make the next BEGIN fail,
    // hence the rollback.
    if (!Exec("COMMIT", {})) { Exec("ROLLBACK", {}); return false; }
    if (changedRows) *changedRows = changed;
    return true;
}

// Belongs to the connection, not to the calling thread: an insert by another thread in between
// replaces the value.
int64_t GmStore::LastInsertId() {
    std::lock_guard lock(_mutex);
    return _db ? sqlite3_last_insert_rowid(_db) : 0;
}

json GmStore::Query(const std::string& sql, const std::vector<SqlValue>& args) {
    std::lock_guard lock(_mutex);
    json rows = json::array();
    sqlite3_stmt* s = Prepare(sql);
    // A failure here looks the same to the caller as a query without matches.
    if (!s || !Bind(s, args)) return rows;
    while (sqlite3_step(s) == SQLITE_ROW) {
        // Keyed by column name, so of two result columns with the same name only the later one
        // remains; give them aliases.
        json row = json::object();
        for (int c = 0; c < sqlite3_column_count(s); ++c) {
            const char* name = sqlite3_column_name(s, c);
            switch (sqlite3_column_type(s, c)) {
                case SQLITE_INTEGER: row[name] = static_cast<int64_t>(sqlite3_column_int64(s, c)); break;
                case SQLITE_FLOAT: row[name] = sqlite3_column_double(s, c); break;
                case SQLITE_NULL: row[name] = nullptr; break;
                default:
                    row[name] = std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, c)),
                                            static_cast<size_t>(sqlite3_column_bytes(s, c)));
            }
        }
        rows.push_back(std::move(row));
    }
    sqlite3_reset(s);
    return rows;
}

// The lock spans the look-up and the insert, so two threads bringing the same new device cannot
// both miss it and create it.
std::optional<int64_t> GmStore::InitializePlayer(int64_t gameId, const PlayerInfo& p, int64_t nowMs) {
    std::lock_guard lock(_mutex);
    auto found = Query("SELECT player_id FROM players WHERE game_id=?1 AND device_id=?2", {gameId, p.deviceId});
    // The order is fixed by both statements below: these are ?1 to ?11 in the UPDATE, with the id
    // as ?12, and ?5 to ?15 in the INSERT, after its four leading values.
    std::vector<SqlValue> details = {nowMs, p.platform, p.environment, p.userAge, p.lang, p.deviceModel,
                                     p.deviceOs, p.clientVersion, p.advertiserId, p.refSource, p.adjustId};
    if (!found.empty()) {
        int64_t id = found[0]["player_id"].get<int64_t>();
        auto args = details;
        args.push_back(id);
        if (!Exec("UPDATE players SET last_seen_ms=?1, init_count=init_count+1, platform=?2, environment=?3, "
                  "user_age=?4, lang=?5, device_model=?6, device_os=?7, client_version=?8, "
                  "advertiser_id=CASE WHEN ?9='' THEN advertiser_id ELSE ?9 END, ref_source=?10, adjust_id=?11 "
                  "WHERE player_id=?12",
                  args))
            return std::nullopt;
        return id;
    }
    // Random ids use the whole positive 64-bit range, so clients that read ids as doubles show up.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    // From 4294967296 (2^32) to 2^62 - 1, so an id never fits in 32 bits. Doubles are exact only
    // up to 2^53: 9007199254740993 would come back as 9007199254740992.
    std::uniform_int_distribution<int64_t> dist(int64_t{1} << 32, (int64_t{1} << 62) - 1);
    for (int attempt = 0; attempt < 8; ++attempt) {
        int64_t id = dist(rng);
        std::vector<SqlValue> args = {id, gameId, p.deviceId, nowMs};
        args.insert(args.end(), details.begin(), details.end());
        auto inserted = ExecChanged(
            "INSERT OR IGNORE INTO players(player_id, game_id, device_id, created_ms, last_seen_ms, init_count, "
            "platform, environment, user_age, lang, device_model, device_os, client_version, advertiser_id, "
            "ref_source, adjust_id) VALUES(?1,?2,?3,?4,?5,1,?6,?7,?8,?9,?10,?11,?12,NULLIF(?13,''),?14,?15)",
            args);
        if (!inserted) return std::nullopt;
        // False means the row was ignored because of a conflict, such as an id already taken, so
        // the loop draws another.
        if (*inserted) return id;
    }
    return std::nullopt;
}

// Matches both columns, so a player id of another game does not count.
bool GmStore::PlayerExists(int64_t gameId, int64_t playerId) {
    return !Query("SELECT 1 FROM players WHERE game_id=?1 AND player_id=?2", {gameId, playerId}).empty();
}

std::optional<int> GmStore::AbGroup(int64_t gameId, int64_t playerId, int abTestId) {
    auto rows = Query("SELECT ab_test_group FROM ab_assignments WHERE game_id=?1 AND player_id=?2 AND ab_test_id=?3",
                      {gameId, playerId, int64_t{abTestId}});
    if (rows.empty()) return std::nullopt;
    return rows[0]["ab_test_group"].get<int>();
}

// An upsert on the primary key: setting group 1 and later group 2 leaves a single row with group 2
// and the later time.
bool GmStore::SetAbGroup(int64_t gameId, int64_t playerId, int abTestId, int group, int64_t nowMs) {
    return Exec("INSERT INTO ab_assignments(game_id, player_id, ab_test_id, ab_test_group, assigned_ms) "
                "VALUES(?1,?2,?3,?4,?5) ON CONFLICT(game_id, player_id, ab_test_id) "
                "DO UPDATE SET ab_test_group=excluded.ab_test_group, assigned_ms=excluded.assigned_ms",
                {gameId, playerId, int64_t{abTestId}, int64_t{group}, nowMs});
}

} // namespace GmService
