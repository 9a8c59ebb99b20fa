#pragma once
// What the two engines share: a connection interface that runs constant SQL with bound values,
// the request-path calls written once on top of it, and the migration runner. An engine only
// decides how a unit of work runs: SqliteStore queues writes to its one writer (group commit),
// PgStore runs each unit in a transaction on a pooled connection.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Schema.h"
#include "Store.h"

namespace GmService {

// One database connection, used by one thread at a time. SQL uses ?1, ?2 … placeholders.
class SqlConn {
public:
    virtual ~SqlConn() = default;
    // Rows changed, or nothing on an error (the error text in LastError()).
    virtual std::optional<int64_t> Exec(const std::string& sql, const std::vector<SqlValue>& args = {}) = 0;
    // Rows as JSON objects, or nothing on an error.
    virtual std::optional<nlohmann::json> Rows(const std::string& sql, const std::vector<SqlValue>& args = {}) = 0;
    virtual std::string LastError() const = 0;

    // The first column of the first row: nothing on an error, null when there is no row.
    virtual std::optional<nlohmann::json> Value(const std::string& sql, const std::vector<SqlValue>& args = {});
};

class SqlStore : public Store {
public:
    StoreResult<HandshakeResult> Handshake(int64_t gameId, const PlayerInfo& info, const AbTestChoice* abTest,
                                           int64_t nowMs) override;
    StoreResult<bool> PlayerExists(int64_t gameId, int64_t playerId) override;
    StoreResult<bool> AddPerformance(int64_t gameId, const PerformanceReport& r, int64_t nowMs) override;
    StoreResult<bool> AddProgress(int64_t gameId, int64_t playerId, const std::vector<ProgressRecord>& records,
                                  int64_t nowMs) override;
    StoreResult<bool> AddProgressUpload(int64_t gameId, int64_t playerId, const std::string& uploadId,
                                        const std::vector<ProgressRecord>& records, int64_t nowMs) override;
    StoreResult<bool> AddLegacySession(int64_t gameId, int64_t playerId, const LegacySession& s,
                                       int64_t nowMs) override;
    StoreResult<int> AddSessionEntries(int64_t gameId, int64_t playerId, const std::vector<SessionEntry>& entries,
                                       int64_t nowMs) override;
    StoreResult<int> ConfirmSessionEntries(int64_t gameId, int64_t playerId, const std::vector<std::string>& keys,
                                           int64_t nowMs) override;
    StoreResult<int64_t> AddPayment(int64_t gameId, int64_t playerId, const Payment& p, int64_t nowMs) override;
    StoreResult<bool> AddPushToken(int64_t gameId, int64_t playerId, const std::string& token, int64_t nowMs) override;
    StoreResult<bool> ChangeAbGroup(int64_t gameId, int64_t playerId, int abTestId, int group, int64_t nowMs) override;
    StoreResult<bool> SetAdvertiserId(int64_t gameId, int64_t playerId, const std::string& id, int64_t nowMs) override;
    bool AsyncWrites() const override { return false; }
    void HandshakeAsync(int64_t gameId, const PlayerInfo& info, std::optional<AbTestChoice> abTest, int64_t nowMs,
                        StoreDone<HandshakeResult> done) override;
    void AddPerformanceAsync(int64_t gameId, const PerformanceReport& r, int64_t nowMs, StoreDone<bool> done) override;
    void AddProgressAsync(int64_t gameId, int64_t playerId, const std::vector<ProgressRecord>& records, int64_t nowMs,
                          StoreDone<bool> done) override;
    void AddProgressUploadAsync(int64_t gameId, int64_t playerId, const std::string& uploadId,
                                const std::vector<ProgressRecord>& records, int64_t nowMs, StoreDone<bool> done) override;
    void AddLegacySessionAsync(int64_t gameId, int64_t playerId, const LegacySession& s, int64_t nowMs,
                               StoreDone<bool> done) override;
    void AddSessionEntriesAsync(int64_t gameId, int64_t playerId, const std::vector<SessionEntry>& entries, int64_t nowMs,
                                StoreDone<int> done) override;
    void ConfirmSessionEntriesAsync(int64_t gameId, int64_t playerId, const std::vector<std::string>& keys, int64_t nowMs,
                                    StoreDone<int> done) override;
    void AddPaymentAsync(int64_t gameId, int64_t playerId, const Payment& p, int64_t nowMs,
                         StoreDone<int64_t> done) override;
    void AddPushTokenAsync(int64_t gameId, int64_t playerId, const std::string& token, int64_t nowMs,
                           StoreDone<bool> done) override;
    void ChangeAbGroupAsync(int64_t gameId, int64_t playerId, int abTestId, int group, int64_t nowMs,
                            StoreDone<bool> done) override;
    void SetAdvertiserIdAsync(int64_t gameId, int64_t playerId, const std::string& id, int64_t nowMs,
                              StoreDone<bool> done) override;
    bool Ping() override;
    StoreResult<nlohmann::json> Query(const std::string& sql, const std::vector<SqlValue>& args = {}) override;
    StoreResult<int64_t> Transaction(const std::vector<Statement>& statements) override;

protected:
    using Work = std::function<bool(SqlConn&)>;
    // Runs `work` as one atomic write: Ok only when it answered true and the write is committed.
    // `work` may run more than once (a retry); it must set its outputs afresh each time.
    virtual StoreStatus Write(const Work& work) = 0;
    // The same for `work` that runs exactly one statement, which is atomic by itself: an engine may
    // skip the explicit transaction (PostgreSQL saves two round trips).
    virtual StoreStatus WriteOne(const Work& work) { return Write(work); }
    // Runs `work` on a connection for reading.
    virtual StoreStatus Read(const Work& work) = 0;
    // Write and WriteOne answering through `done` (exactly once). The default runs them and
    // answers before returning; an engine with a writer thread queues the work and answers once
    // the work is committed (then AsyncWrites() is true). The request-path calls are written on
    // these; their synchronous forms wait for the answer.
    using Done = std::function<void(StoreStatus)>;
    virtual void WriteAsync(Work work, Done done) { done(Write(work)); }
    virtual void WriteOneAsync(Work work, Done done) { done(WriteOne(work)); }
    // `work` on `conn`; an exception (a caller's draw function, say) counts as a failed request
    // and never reaches the writer thread or leaves a connection mid-transaction.
    static bool RunWork(const Work& work, SqlConn& conn) {
        try {
            return work(conn);
        } catch (...) {
            return false;
        }
    }

    template <typename T>
    static StoreResult<T> Result(StoreStatus s, T value) {
        StoreResult<T> r;
        r.status = s;
        if (s == StoreStatus::Ok) r.value = std::move(value);
        return r;
    }
};

// Brings the database on `conn` to the current schema version, one transaction per step. `begin`
// is the dialect's BEGIN (plus whatever serialises concurrent starters). False with a one-line
// `error` on a failure or when the database is newer than this server.
bool MigrateSchema(SqlConn& conn, Dialect dialect, const std::vector<std::string>& begin, int64_t nowMs, std::string& error);

int64_t StoreNowMs();

} // namespace GmService
