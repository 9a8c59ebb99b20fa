#pragma once
// SQLite storage of the reference GM service. One connection, serialised by a mutex; every
// statement is prepared once with bound parameters (no SQL text is ever built from input).
#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace GmService {

using SqlValue = std::variant<std::nullptr_t, int64_t, double, std::string>;

struct PlayerInfo {
    std::string deviceId;
    int64_t platform = 0, environment = 0, userAge = 0;
    std::string lang, deviceModel, deviceOs, clientVersion, advertiserId, refSource, adjustId;
};

class GmStore {
public:
    GmStore() = default;
    ~GmStore();
    GmStore(const GmStore&) = delete;
    GmStore& operator=(const GmStore&) = delete;

    bool Open(const std::string& path, std::string& error);
    void Close();

    // The player id of (game, device), created on first sight (random, non-zero, stable forever).
    // Also records the device's latest handshake details. Nothing on a storage error.
    std::optional<int64_t> InitializePlayer(int64_t gameId, const PlayerInfo& info, int64_t nowMs);
    bool PlayerExists(int64_t gameId, int64_t playerId);
    // The sticky A/B group of a player, or nothing when not yet assigned.
    std::optional<int> AbGroup(int64_t gameId, int64_t playerId, int abTestId);
    bool SetAbGroup(int64_t gameId, int64_t playerId, int abTestId, int group, int64_t nowMs);

    // Runs `sql` (a constant of the caller) with `args` bound in order; false on a storage error.
    bool Exec(const std::string& sql, const std::vector<SqlValue>& args);
    // Same, and tells whether a row changed (INSERT OR IGNORE, conditional UPDATE).
    std::optional<bool> ExecChanged(const std::string& sql, const std::vector<SqlValue>& args);
    // Runs several statements in one transaction; false (and rolled back) when any fails.
    bool Transaction(const std::vector<std::pair<std::string, std::vector<SqlValue>>>& statements,
                     int* changedRows = nullptr);
    int64_t LastInsertId();

    // Every row of a query as JSON objects (column name → value), for the test read API.
    nlohmann::json Query(const std::string& sql, const std::vector<SqlValue>& args = {});

private:
    sqlite3_stmt* Prepare(const std::string& sql);
    bool Bind(sqlite3_stmt* s, const std::vector<SqlValue>& args);
    bool StepDone(sqlite3_stmt* s);

    sqlite3* _db = nullptr;
    std::recursive_mutex _mutex;
    std::map<std::string, sqlite3_stmt*> _statements;
};

} // namespace GmService
