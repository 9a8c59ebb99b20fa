#pragma once
// The GM service's storage, behind one interface with two engines: SQLite (a file, the default,
// single instance, group commit) and PostgreSQL (a libpq connection string, shared by replicas).
//
// Contract, for every engine:
// - Every call is safe from any thread; calls may block (a commit, a pool wait).
// - A call that answers StoreStatus::Ok has made its write durable (committed; on SQLite in the
//   configured synchronous mode) before it returns. StoreStatus::Unavailable means "nothing was
//   written, try again later" (HTTP 503 / ServerReturnCode -1); it is never fatal to the process.
// - Every table is keyed by game_id and, where a row belongs to a player, player_id; no request
//   path joins across players, so the schema distributes on player_id.
// - No SQL text is ever built from outside input: values are bound parameters.
//
// Opening: OpenStore(spec, options, error) with spec a file path, "sqlite:PATH" or
// "postgresql://..." (or "postgres://..."). Opening runs the versioned migrations (table
// schema_version); a database written by a newer server is refused with a one-line reason.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace GmService {

enum class StoreStatus {
    Ok,
    Unavailable,   // storage failed or is unreachable: retry later; nothing was written
};

template <typename T>
struct StoreResult {
    StoreStatus status = StoreStatus::Unavailable;
    T value{};
    bool ok() const { return status == StoreStatus::Ok; }
};

struct PlayerInfo {
    std::string deviceId;
    int64_t platform = 0, environment = 0, userAge = 0;
    std::string lang, deviceModel, deviceOs, clientVersion, advertiserId, refSource, adjustId;
};

struct HandshakeResult {
    int64_t playerId = 0;
    std::optional<int> abGroup;   // the stored (first ever) group when an A/B test was given
};

struct ProgressRecord {
    std::string stepName;
    int64_t stepCount = 0;
    double stepDuration = 0;
    int status = 0;               // 0 lost, 1 won
};

struct SessionEntry {
    std::string key;              // "<playerId>_<seconds>", checked by the caller
    int64_t duration = 0;
    std::string impressions;
};

struct LegacySession {
    int64_t duration = 0, rewardedWatched = 0, interstitialWatched = 0, bannerWatched = 0;
};

struct Payment {
    bool isSubscription = false;
    std::string receipt;
    std::optional<std::string> price;     // as sent (decimal text), validated by the caller
    std::optional<std::string> currency;
    bool userInitiated = false;
};

struct PerformanceReport {
    std::string deviceModel, deviceOs;
    int64_t qualitySetting = 0, initialFps = 0, finalFps = 0;
};

struct AbTestChoice {
    int abTestId = 0;
    std::function<int()> draw;    // draws a group; called only when the player has none stored
};

using SqlValue = std::variant<std::nullptr_t, int64_t, double, std::string>;

struct StoreOptions {
    int poolSize = 0;             // PostgreSQL connections; 0 = the service's thread count
    bool synchronousFull = true;  // SQLite: synchronous=FULL (default) or NORMAL
    int sqliteMaxBatch = 1024;    // SQLite: requests per group commit (1 = a commit per request)
    // SQLite: log pages after which the log is copied into the database and started over. Each
    // time, the writer stops for the last copy and two flushes (the log's, the database's), 3–7 ms
    // under load whatever the log's size: at 8000 (32 MB of 4 KiB pages) that is 6–14 % of the
    // writer's time at full load (session data 14 %, against 22 % at 4000). Past that the stops
    // grow longer (a larger last copy), and so does the slowest answer (p99 25 ms at 16000).
    int sqliteCheckpointPages = 8000;
    int busyTimeoutMs = 5000;
};

template <typename T>
using StoreDone = std::function<void(StoreResult<T>)>;

class Store {
public:
    virtual ~Store() = default;

    // --- request path ---
    // The player of (game, device), created on first sight with a random non-zero id that never
    // changes, and the device's latest handshake details recorded. With `abTest`, the player's
    // group: drawn and stored on first sight, and from then on always the stored one (two
    // simultaneous first handshakes of one device get one player and one group).
    virtual StoreResult<HandshakeResult> Handshake(int64_t gameId, const PlayerInfo& info,
                                                   const AbTestChoice* abTest, int64_t nowMs) = 0;
    virtual StoreResult<bool> PlayerExists(int64_t gameId, int64_t playerId) = 0;
    virtual StoreResult<bool> AddPerformance(int64_t gameId, const PerformanceReport& r, int64_t nowMs) = 0;
    // All records in one transaction, or none.
    virtual StoreResult<bool> AddProgress(int64_t gameId, int64_t playerId, const std::vector<ProgressRecord>& records,
                                          int64_t nowMs) = 0;
    // The same, once per upload key: the key is stored with (game, player) in the transaction of
    // the records, and a key already stored stores nothing (a resent batch whose answer was lost).
    // Answers true when the records were stored now, false for a repeat. (Stores without it answer
    // Unavailable.)
    virtual StoreResult<bool> AddProgressUpload(int64_t /*gameId*/, int64_t /*playerId*/, const std::string& /*uploadId*/,
                                                const std::vector<ProgressRecord>& /*records*/, int64_t /*nowMs*/) {
        return {};
    }
    virtual StoreResult<bool> AddLegacySession(int64_t gameId, int64_t playerId, const LegacySession& s,
                                               int64_t nowMs) = 0;
    // Entries are idempotent by (game, player, key): a re-sent key keeps the first arrival. Answers
    // how many were new. Every entry is stored under `playerId`; the caller refuses keys that name
    // another player of the game, which keeps a key once per game.
    virtual StoreResult<int> AddSessionEntries(int64_t gameId, int64_t playerId, const std::vector<SessionEntry>& entries,
                                               int64_t nowMs) = 0;
    // Confirms the given keys of this player only (another player's entries are never touched).
    // Answers how many were newly confirmed.
    virtual StoreResult<int> ConfirmSessionEntries(int64_t gameId, int64_t playerId, const std::vector<std::string>& keys,
                                                   int64_t nowMs) = 0;
    // The stored payment's id, from the same statement that stored it.
    virtual StoreResult<int64_t> AddPayment(int64_t gameId, int64_t playerId, const Payment& p, int64_t nowMs) = 0;
    virtual StoreResult<bool> AddPushToken(int64_t gameId, int64_t playerId, const std::string& token, int64_t nowMs) = 0;
    // The client's own change of group: recorded in ab_changes and made the player's group.
    virtual StoreResult<bool> ChangeAbGroup(int64_t gameId, int64_t playerId, int abTestId, int group, int64_t nowMs) = 0;
    virtual StoreResult<bool> SetAdvertiserId(int64_t gameId, int64_t playerId, const std::string& id, int64_t nowMs) = 0;

    // --- the request path's writes, asynchronously ---
    // The same writes with the same results, answered through `done` (called exactly once) instead
    // of the return value; every argument is copied before the call returns. The default runs the
    // call above and answers before returning. Where AsyncWrites() is true, the call returns once
    // the write is queued (reads it needs first run on the caller's thread) and `done` runs on a
    // thread of the store after the commit: it should only hand the result over.
    virtual bool AsyncWrites() const { return false; }
    virtual void HandshakeAsync(int64_t gameId, const PlayerInfo& info, std::optional<AbTestChoice> abTest, int64_t nowMs,
                                StoreDone<HandshakeResult> done) {
        done(Handshake(gameId, info, abTest ? &*abTest : nullptr, nowMs));
    }
    virtual void AddPerformanceAsync(int64_t gameId, const PerformanceReport& r, int64_t nowMs, StoreDone<bool> done) {
        done(AddPerformance(gameId, r, nowMs));
    }
    virtual void AddProgressAsync(int64_t gameId, int64_t playerId, const std::vector<ProgressRecord>& records,
                                  int64_t nowMs, StoreDone<bool> done) {
        done(AddProgress(gameId, playerId, records, nowMs));
    }
    virtual void AddProgressUploadAsync(int64_t gameId, int64_t playerId, const std::string& uploadId,
                                        const std::vector<ProgressRecord>& records, int64_t nowMs, StoreDone<bool> done) {
        done(AddProgressUpload(gameId, playerId, uploadId, records, nowMs));
    }
    virtual void AddLegacySessionAsync(int64_t gameId, int64_t playerId, const LegacySession& s, int64_t nowMs,
                                       StoreDone<bool> done) {
        done(AddLegacySession(gameId, playerId, s, nowMs));
    }
    virtual void AddSessionEntriesAsync(int64_t gameId, int64_t playerId, const std::vector<SessionEntry>& entries,
                                        int64_t nowMs, StoreDone<int> done) {
        done(AddSessionEntries(gameId, playerId, entries, nowMs));
    }
    virtual void ConfirmSessionEntriesAsync(int64_t gameId, int64_t playerId, const std::vector<std::string>& keys,
                                            int64_t nowMs, StoreDone<int> done) {
        done(ConfirmSessionEntries(gameId, playerId, keys, nowMs));
    }
    virtual void AddPaymentAsync(int64_t gameId, int64_t playerId, const Payment& p, int64_t nowMs,
                                 StoreDone<int64_t> done) {
        done(AddPayment(gameId, playerId, p, nowMs));
    }
    virtual void AddPushTokenAsync(int64_t gameId, int64_t playerId, const std::string& token, int64_t nowMs,
                                   StoreDone<bool> done) {
        done(AddPushToken(gameId, playerId, token, nowMs));
    }
    virtual void ChangeAbGroupAsync(int64_t gameId, int64_t playerId, int abTestId, int group, int64_t nowMs,
                                    StoreDone<bool> done) {
        done(ChangeAbGroup(gameId, playerId, abTestId, group, nowMs));
    }
    virtual void SetAdvertiserIdAsync(int64_t gameId, int64_t playerId, const std::string& id, int64_t nowMs,
                                      StoreDone<bool> done) {
        done(SetAdvertiserId(gameId, playerId, id, nowMs));
    }

    // --- operations ---
    // True while the store answers a trivial query.
    virtual bool Ping() = 0;
    // "sqlite" or "postgresql".
    virtual std::string Engine() const = 0;
    // The engine's own figures for /metrics, in the Prometheus text format (none by default).
    virtual std::string MetricsText() const { return {}; }

    // --- read-only queries and console writes ---
    // `sql` is a constant of the caller, never outside text, written in the common subset of both
    // engines with ?1, ?2 … placeholders (the PostgreSQL engine rewrites them to $1, $2 …).
    // Rows as JSON objects keyed by column name; integers as int64, reals as double, NULL as null.
    virtual StoreResult<nlohmann::json> Query(const std::string& sql, const std::vector<SqlValue>& args = {}) = 0;
    // Several statements in one transaction; Ok only when all ran and the transaction committed.
    // Answers the number of rows changed in all.
    using Statement = std::pair<std::string, std::vector<SqlValue>>;
    virtual StoreResult<int64_t> Transaction(const std::vector<Statement>& statements) = 0;
};

// Opens the store named by `spec` (see above). Nothing, with a one-line `error`, when it cannot be
// opened, is locked by another gm-server (SQLite), or was written by a newer server.
std::unique_ptr<Store> OpenStore(const std::string& spec, const StoreOptions& options, std::string& error);

// The tables of the service, for tests and the console: players, ab_assignments, progress,
// progress_uploads, session_entries, legacy_sessions, payments, push_tokens, ab_changes, advertiser_ids,
// performance_reports (and whatever later versions add).
const std::vector<std::string>& StoreTables();

// What the HTTP front (GmServer) relies on beyond the declarations above:
// - AddSessionEntries stores every entry it is given under `playerId` and counts it; the caller
//   has checked the keys: a key naming another existing player of the game is refused before
//   the call, and a key whose prefix names no player of the game is passed on (the client sealed
//   it under an id it no longer has, e.g. after a database reset; refusing it would make the
//   client resend it forever). An entry skipped inside the store would be acknowledged to the
//   client and lost. ConfirmSessionEntries is called with the entry's stored player.

} // namespace GmService
