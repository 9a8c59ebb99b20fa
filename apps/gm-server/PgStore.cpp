/*
 * Runs the store's work on PostgreSQL through a bounded pool of libpq connections. Write, WriteOne
 * and Read each take a connection with Acquire, run the work on it, give it back with Release and
 * decide from the SQLSTATE or the connection's health whether to try again. On the connection,
 * Exec and Rows both go through Run, which prepares statements that have arguments and sends the
 * others as plain text. The mutex guards the idle list, the count of connections handed out and
 * the reconnect time; a connection itself is used by one caller at a time.
 */
#include "PgStore.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace GmService {

using nlohmann::json;

namespace {
// Type OIDs of the built-in types a result may carry (pg_type.h).
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700, kFloat8 = 701,
              kNumeric = 1700;
constexpr auto kPoolWait = std::chrono::seconds(10);   // then the call answers Unavailable
constexpr auto kConnectBackoff = std::chrono::milliseconds(200);

// libpq ends its messages with a newline and may spread them over several lines: "no\nroute\n"
// becomes "no route". Null gives an empty string.
std::string OneLine(const char* text) {
    std::string s = text ? text : "";
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}
} // namespace

PgConn::~PgConn() {
    if (_conn) PQfinish(_conn);
}

std::unique_ptr<PgConn> PgConn::Connect(const std::string& conninfo, std::string& error) {
    std::unique_ptr<PgConn> c(new PgConn());
    // The connection string comes after the defaults, so it may override them.
    const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char* values[] = {"3", "gm-server", conninfo.c_str(), nullptr};
    // The final 1 lets libpq expand a whole connection string or URI given as dbname; later
    // keywords win over earlier ones.
    c->_conn = PQconnectdbParams(keys, values, 1);
    // libpq returns an object even for a failed connection. It holds the message and still needs
    // PQfinish, which the destructor does on this early return.
    if (!c->_conn || PQstatus(c->_conn) != CONNECTION_OK) {
        error = "cannot connect to PostgreSQL: " + OneLine(c->_conn ? PQerrorMessage(c->_conn) : "out of memory");
        return nullptr;
    }
    PQsetNoticeProcessor(c->_conn, [](void*, const char*) {}, nullptr);   // "already exists, skipping" …
    return c;
}

// "a = ?1 AND b = '?2'" becomes "a = $1 AND b = '?2'". A question mark with no digit after it is
// kept, as it can be an operator.
std::string PgConn::Placeholders(const std::string& sql) {
    std::string out;
    out.reserve(sql.size());
    char quote = 0;
    for (size_t i = 0; i < sql.size(); ++i) {
        char c = sql[i];
        if (quote) {
            if (c == quote) quote = 0;   // a doubled quote closes and reopens: same result
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '?' && i + 1 < sql.size() && sql[i + 1] >= '0' && sql[i + 1] <= '9') {
            c = '$';
        }
        out += c;
    }
    return out;
}

// "COMMIT; " holds one statement, since only blanks follow the semicolon; "BEGIN; SELECT 1" is
// found out at the S.
bool PgConn::SeveralStatements(const std::string& sql) {
    char quote = 0;
    bool ended = false;
    for (char c : sql) {
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == ';') {
            ended = true;
        } else if (c != ' ' && c != '\n' && c != '\t' && c != '\r') {
            if (ended) return true;
            if (c == '\'' || c == '"') quote = c;
        }
    }
    return false;
}

// Returns a result the caller must PQclear, or null after a failure. The error and state of the
// previous call are cleared first, so a caller that needs them has to copy them before running
// anything else.
PGresult* PgConn::Run(const std::string& sql, const std::vector<SqlValue>& args) {
    _error.clear();
    _state.clear();
    if (!_conn) return nullptr;
    PGresult* r = nullptr;
    if (args.empty()) {
        // Transaction control and schema statements: the simple protocol, which would also run
        // a second statement in the text; one per call, as on SQLite.
        if (SeveralStatements(sql)) {
            _error = "more than one statement in one call";
            return nullptr;
        }
        r = PQexec(_conn, sql.c_str());
    } else {
        // Keyed by the text before its placeholders are rewritten. Entries are added only after a
        // successful prepare and never removed, so the size gives an unused name: gm1, then gm2.
        // Prepared statements end with their session, and so does this map.
        auto it = _prepared.find(sql);
        if (it == _prepared.end()) {
            std::string name = "gm" + std::to_string(_prepared.size() + 1);
            // No parameter types are given, so the server infers them from the statement.
            PGresult* p = PQprepare(_conn, name.c_str(), Placeholders(sql).c_str(), 0, nullptr);
            bool ok = PQresultStatus(p) == PGRES_COMMAND_OK;
            if (!ok) {
                _error = OneLine(PQerrorMessage(_conn));
                // The state points into the result, so it is copied before PQclear.
                const char* state = PQresultErrorField(p, PG_DIAG_SQLSTATE);
                _state = state ? state : "";
            }
            PQclear(p);
            if (!ok) return nullptr;
            it = _prepared.emplace(sql, name).first;
        }
        // The values point into these strings, so the vector gets its full size at once; growing
        // it later would move them. A NULL argument keeps its null pointer.
        std::vector<std::string> text(args.size());
        std::vector<const char*> values(args.size(), nullptr);
        for (size_t i = 0; i < args.size(); ++i) {
            if (auto* n = std::get_if<int64_t>(&args[i])) text[i] = std::to_string(*n);
            else if (auto* d = std::get_if<double>(&args[i])) {
                char buf[40];
                // Seventeen significant digits are enough for a double to read back as the same
                // value.
                std::snprintf(buf, sizeof buf, "%.17g", *d);
                text[i] = buf;
            } else if (auto* s = std::get_if<std::string>(&args[i])) text[i] = *s;
            else continue;   // NULL
            values[i] = text[i].c_str();
        }
        // Null lengths and formats mean text parameters, and the final 0 asks for text results,
        // which is why Rows parses strings.
        r = PQexecPrepared(_conn, it->second.c_str(), static_cast<int>(args.size()), values.data(), nullptr, nullptr, 0);
    }
    // A null result counts as a fatal error here, so running out of memory or losing the
    // connection takes the same path.
    ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        _error = OneLine(PQerrorMessage(_conn));
        const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        _state = state ? state : "";
        PQclear(r);
        return nullptr;
    }
    return r;
}

std::optional<int64_t> PgConn::Exec(const std::string& sql, const std::vector<SqlValue>& args) {
    PGresult* r = Run(sql, args);
    if (!r) return std::nullopt;
    // Empty for statements that affect no rows, such as BEGIN, which then count as 0. The text
    // belongs to the result and is parsed before PQclear.
    const char* n = PQcmdTuples(r);
    int64_t changed = (n && *n) ? std::strtoll(n, nullptr, 10) : 0;
    PQclear(r);
    return changed;
}

std::optional<json> PgConn::Rows(const std::string& sql, const std::vector<SqlValue>& args) {
    PGresult* r = Run(sql, args);
    if (!r) return std::nullopt;
    json rows = json::array();
    int n = PQntuples(r), cols = PQnfields(r);
    for (int i = 0; i < n; ++i) {
        json row = json::object();
        for (int c = 0; c < cols; ++c) {
            const char* name = PQfname(r, c);
            // PQgetvalue gives an empty string for NULL too, so only this test tells them apart.
            if (PQgetisnull(r, i, c)) {
                row[name] = nullptr;
                continue;
            }
            const char* v = PQgetvalue(r, i, c);
            switch (PQftype(r, c)) {
                case kInt8: case kInt2: case kInt4: case kOid:
                    row[name] = static_cast<int64_t>(std::strtoll(v, nullptr, 10));
                    break;
                case kNumeric:
                    // SUM() of integers is numeric here and an integer on SQLite: keep it one.
                    if (std::strpbrk(v, ".eEN") == nullptr) {
                        // strtoll reports overflow through errno but doesn't reset it on success.
                        // 9223372036854775808, one above the largest int64, therefore falls
                        // through to strtod and becomes a double.
                        errno = 0;
                        long long n = std::strtoll(v, nullptr, 10);
                        if (errno == 0) {
                            row[name] = static_cast<int64_t>(n);
                            break;
                        }
                    }
                    row[name] = std::strtod(v, nullptr);
                    break;
                case kFloat4: case kFloat8: row[name] = std::strtod(v, nullptr); break;
                // Booleans become 1 or 0, not JSON true or false.
                case kBool: row[name] = static_cast<int64_t>(v[0] == 't'); break;
                default: row[name] = std::string(v, static_cast<size_t>(PQgetlength(r, i, c)));
            }
        }
        rows.push_back(std::move(row));
    }
    PQclear(r);
    return rows;
}

// --- PgStore ---

std::unique_ptr<PgStore> PgStore::Open(const std::string& conninfo, const StoreOptions& options, std::string& error) {
    std::unique_ptr<PgStore> store(new PgStore());
    store->_conninfo = conninfo;
    unsigned cores = std::thread::hardware_concurrency();
    store->_size = options.poolSize > 0 ? static_cast<size_t>(options.poolSize) : (cores ? cores : 4);
    // This connection also runs the migration and then becomes the pool's first; the rest are
    // opened when Acquire needs them.
    auto first = PgConn::Connect(conninfo, error);
    if (!first) return nullptr;
    std::string why;
    // Replicas starting together take turns on the schema (a lock held for the transaction).
    if (!MigrateSchema(*first, Dialect::Postgres, {"BEGIN", "SELECT pg_advisory_xact_lock(7262019)"}, StoreNowMs(),
                       why)) {
        error = "PostgreSQL database: " + why;
        return nullptr;
    }
    store->_idle.push_back(std::move(first));
    return store;
}

std::unique_ptr<PgConn> PgStore::Acquire() {
    std::unique_lock lock(_mutex);
    // Connections idle and handed out never exceed the pool size together, since a new one is
    // opened only when none is idle and the count is below it.
    if (!_freed.wait_for(lock, kPoolWait, [&] { return !_idle.empty() || _out < _size; })) return nullptr;
    std::unique_ptr<PgConn> conn;
    if (!_idle.empty()) {
        conn = std::move(_idle.back());
        _idle.pop_back();
    }
    // During the backoff a broken connection goes back to the list to be replaced later. The count
    // has not been raised yet, so there is nothing to undo.
    if ((!conn || conn->Broken()) && std::chrono::steady_clock::now() < _retryConnectAt) {
        if (conn) _idle.push_back(std::move(conn));
        return nullptr;
    }
    // The slot is taken before unlocking, because connecting can last seconds: others can use the
    // pool meanwhile, yet can't open more than its size.
    ++_out;
    lock.unlock();
    if (!conn || conn->Broken()) {
        std::string error;
        conn = PgConn::Connect(_conninfo, error);   // the server may be back
        if (!conn) {
            // The failed connect has already destroyed the broken connection, so only the slot is
            // given back, and one waiter is woken to try.
            lock.lock();
            _retryConnectAt = std::chrono::steady_clock::now() + kConnectBackoff;
            --_out;
            _freed.notify_one();
            return nullptr;
        }
    }
    return conn;
}

// A broken connection is dropped instead of listed, but its slot is freed, so a later Acquire can
// open a new one. Each successful Acquire needs exactly one Release.
void PgStore::Release(std::unique_ptr<PgConn> conn) {
    std::lock_guard lock(_mutex);
    --_out;
    if (conn && !conn->Broken()) _idle.push_back(std::move(conn));
    _freed.notify_one();
}

StoreStatus PgStore::Write(const Work& work) {
    // Retried: serialisation failures and deadlocks (the database asks for it), and a connection
    // found dead before COMMIT was sent (an idle one the server dropped; nothing was written).
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto conn = Acquire();
        if (!conn) return StoreStatus::Unavailable;
        // Every attempt runs the whole work again, so effects it has outside the database can
        // happen up to three times.
        bool ok = conn->Exec("BEGIN").has_value() && RunWork(work, *conn);
        // Copied now because the COMMIT or ROLLBACK below clears it.
        std::string state = ok ? "" : conn->LastState();
        // Also taken before COMMIT: a connection lost during COMMIT leaves the outcome unknown,
        // and running the work again could apply it twice.
        bool lostBeforeCommit = !ok && conn->Broken();
        ok = ok && conn->Exec("COMMIT").has_value();
        // The connection must not return to the pool inside an open transaction, or the next
        // caller's statements would run in it.
        if (!ok && !conn->Broken()) conn->Exec("ROLLBACK");
        Release(std::move(conn));
        if (ok) return StoreStatus::Ok;
        if (state != "40001" && state != "40P01" && !lostBeforeCommit) return StoreStatus::Unavailable;
    }
    return StoreStatus::Unavailable;
}

StoreStatus PgStore::WriteOne(const Work& work) {
    // No retry when the connection is lost: the statement may have committed before the answer
    // was lost. (Write's BEGIN finds a dead connection before anything is sent.)
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto conn = Acquire();
        if (!conn) return StoreStatus::Unavailable;
        // Without BEGIN each statement commits by itself, so this fits work with a single writing
        // statement; several would not be undone together.
        bool ok = RunWork(work, *conn);
        std::string state = ok ? "" : conn->LastState();
        Release(std::move(conn));
        if (ok) return StoreStatus::Ok;
        if (state != "40001" && state != "40P01") return StoreStatus::Unavailable;
    }
    return StoreStatus::Unavailable;
}

StoreStatus PgStore::Read(const Work& work) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto conn = Acquire();
        if (!conn) return StoreStatus::Unavailable;
        bool ok = RunWork(work, *conn);
        bool broken = conn->Broken();
        Release(std::move(conn));
        if (ok) return StoreStatus::Ok;
        // Reading again changes nothing, so a lost connection is worth a second attempt, while an
        // error on a healthy one would likely just repeat.
        if (!broken) break;
    }
    return StoreStatus::Unavailable;
}

} // namespace GmService
