#pragma once
// The player tables the console exports and deletes from, and the audit-log statement every
// console write adds to its transaction. The console's own tables (console_game_settings,
// console_audit) are a step of the store's schema (Schema.cpp).
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Store.h"

namespace GmService {

// A table that holds a player's rows, with the column that orders them in time.
struct PlayerTable {
    const char* name;
    const char* timeColumn;
};
// Every table keyed by (game_id, player_id): what an export reads and a deletion empties.
const std::vector<PlayerTable>& PlayerTables();
// Tables of the store that hold no per-player rows (checked against StoreTables() by the tests,
// so a new player table cannot be left out of deletion unnoticed).
const std::vector<std::string>& NonPlayerTables();

// INSERT of one audit-log row: who (role and token fingerprint), when, what, on what, before, after.
Store::Statement AuditStatement(int64_t gameId, const std::string& actor, const std::string& action,
                                const std::string& target, const nlohmann::json& before, const nlohmann::json& after,
                                int64_t nowMs);

} // namespace GmService
