/*
 * Supplies the table lists and the audit INSERT that console code works from. Each list is built
 * on first call and handed out by reference, so callers share one copy.
 */
#include "ConsoleTables.h"

namespace GmService {

const std::vector<PlayerTable>& PlayerTables() {
    static const std::vector<PlayerTable> tables = {
        {"players", "created_ms"},         {"ab_assignments", "assigned_ms"},  {"progress", "received_ms"},
        {"session_entries", "received_ms"}, {"legacy_sessions", "received_ms"}, {"payments", "received_ms"},
        {"push_tokens", "received_ms"},     {"ab_changes", "received_ms"},      {"advertiser_ids", "received_ms"},
        {"devices", "created_ms"},         {"progress_uploads", "received_ms"},
    };
    return tables;
}

const std::vector<std::string>& NonPlayerTables() {
    // Performance reports carry a device model and quality figures, no player id.
    static const std::vector<std::string> tables = {"performance_reports", "console_game_settings", "console_audit"};
    return tables;
}

// Only pairs the SQL with its values; nothing is written until the caller runs it.
// LiveSettings::Update reuses just the bound values in its own statement, so ?1 game id, ?2 time
// and ?3 actor must keep these positions.
Store::Statement AuditStatement(int64_t gameId, const std::string& actor, const std::string& action,
                                const std::string& target, const nlohmann::json& before, const nlohmann::json& after,
                                int64_t nowMs) {
    return {"INSERT INTO console_audit(game_id, at_ms, actor, action, target, before_json, after_json) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
            {gameId, nowMs, actor, action, target, before.dump(), after.dump()}};
}

} // namespace GmService
