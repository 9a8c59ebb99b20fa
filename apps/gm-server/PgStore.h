#pragma once
// The PostgreSQL engine: a libpq connection string, shared by any number of gm-server replicas.
// A pool of connections (StoreOptions::poolSize, default the core count); each write is one
// transaction on one pooled connection, acknowledged after COMMIT. Statements are prepared once
// per connection. When the database goes away, calls answer Unavailable and the broken
// connection is replaced on its next use, so the pool comes back by itself when the server does.
#include <libpq-fe.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "SqlStore.h"

namespace GmService {

class PgConn final : public SqlConn {
public:
    ~PgConn() override;
    // Connects; nothing with a one-line `error`.
    static std::unique_ptr<PgConn> Connect(const std::string& conninfo, std::string& error);
    std::optional<int64_t> Exec(const std::string& sql, const std::vector<SqlValue>& args = {}) override;
    std::optional<nlohmann::json> Rows(const std::string& sql, const std::vector<SqlValue>& args = {}) override;
    std::string LastError() const override { return _error; }
    // The SQLSTATE of the last failure ("" when none or the connection failed).
    const std::string& LastState() const { return _state; }
    bool Broken() const { return !_conn || PQstatus(_conn) != CONNECTION_OK; }

    // "?1 … ?N" → "$1 … $N", outside quoted text.
    static std::string Placeholders(const std::string& sql);
    // True when `sql` holds a second statement after a ';' (outside quoted text).
    static bool SeveralStatements(const std::string& sql);

private:
    PgConn() = default;
    PGresult* Run(const std::string& sql, const std::vector<SqlValue>& args);

    PGconn* _conn = nullptr;
    std::map<std::string, std::string> _prepared;   // SQL text → statement name on this connection
    std::string _error, _state;
};

class PgStore final : public SqlStore {
public:
    // Connects once (to report a bad connection string or an unreachable server at start) and
    // brings the schema up to date; nothing with a one-line `error`.
    static std::unique_ptr<PgStore> Open(const std::string& conninfo, const StoreOptions& options, std::string& error);
    ~PgStore() override = default;

    std::string Engine() const override { return "postgresql"; }

protected:
    StoreStatus Write(const Work& work) override;
    StoreStatus WriteOne(const Work& work) override;   // autocommit: answered = committed
    StoreStatus Read(const Work& work) override;

private:
    PgStore() = default;
    // A healthy connection of the pool, or nothing when none can be had right now.
    std::unique_ptr<PgConn> Acquire();
    void Release(std::unique_ptr<PgConn> conn);

    std::string _conninfo;
    size_t _size = 1;
    std::mutex _mutex;
    std::condition_variable _freed;
    std::vector<std::unique_ptr<PgConn>> _idle;   // connected, not in use
    size_t _out = 0;                              // connections handed out
    // After a failed connect, calls answer Unavailable at once until then instead of each waiting
    // for a connect of its own to a server that is down.
    std::chrono::steady_clock::time_point _retryConnectAt{};
};

} // namespace GmService
