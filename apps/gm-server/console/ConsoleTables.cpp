#include "ConsoleTables.h"

#include <atomic>

namespace GmService {

const std::vector<std::string>& ConsoleSchemaStatements() {
    static const std::vector<std::string> statements = {
        // One row per game: the editable settings as one JSON object (see LiveSettings).
        "CREATE TABLE IF NOT EXISTS console_game_settings("
        "game_id BIGINT PRIMARY KEY, body TEXT NOT NULL, updated_ms BIGINT NOT NULL, updated_by TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS console_audit("
        "id BIGINT PRIMARY KEY, game_id BIGINT NOT NULL, at_ms BIGINT NOT NULL, actor TEXT NOT NULL, "
        "action TEXT NOT NULL, target TEXT NOT NULL, before_json TEXT NOT NULL, after_json TEXT NOT NULL)",
        "CREATE INDEX IF NOT EXISTS console_audit_game_time ON console_audit(game_id, at_ms)",
        // Date-range scans of the overview, retention and A/B pages.
        "CREATE INDEX IF NOT EXISTS console_players_created ON players(game_id, created_ms)",
        "CREATE INDEX IF NOT EXISTS console_session_entries_time ON session_entries(game_id, received_ms, player_id)",
        "CREATE INDEX IF NOT EXISTS console_progress_time ON progress(game_id, received_ms)",
        // Level funnel: one pass over the index instead of the table.
        "CREATE INDEX IF NOT EXISTS console_progress_step ON progress(game_id, step_name, player_id)",
        // A player's page, export and deletion.
        "CREATE INDEX IF NOT EXISTS console_progress_player ON progress(game_id, player_id)",
        "CREATE INDEX IF NOT EXISTS console_session_entries_player ON session_entries(game_id, player_id)",
        "CREATE INDEX IF NOT EXISTS console_legacy_sessions_player ON legacy_sessions(game_id, player_id)",
        "CREATE INDEX IF NOT EXISTS console_payments_player ON payments(game_id, player_id)",
        "CREATE INDEX IF NOT EXISTS console_push_tokens_player ON push_tokens(game_id, player_id)",
        "CREATE INDEX IF NOT EXISTS console_ab_changes_player ON ab_changes(game_id, player_id)",
        "CREATE INDEX IF NOT EXISTS console_advertiser_ids_player ON advertiser_ids(game_id, player_id)",
        "CREATE INDEX IF NOT EXISTS console_payments_time ON payments(game_id, received_ms)",
        "CREATE INDEX IF NOT EXISTS console_performance_time ON performance_reports(game_id, received_ms)",
    };
    return statements;
}

const std::vector<PlayerTable>& PlayerTables() {
    static const std::vector<PlayerTable> tables = {
        {"players", "created_ms"},         {"ab_assignments", "assigned_ms"},  {"progress", "received_ms"},
        {"session_entries", "received_ms"}, {"legacy_sessions", "received_ms"}, {"payments", "received_ms"},
        {"push_tokens", "received_ms"},     {"ab_changes", "received_ms"},      {"advertiser_ids", "received_ms"},
    };
    return tables;
}

const std::vector<std::string>& NonPlayerTables() {
    // Performance reports carry a device model and quality figures, no player id.
    static const std::vector<std::string> tables = {"performance_reports", "schema_version", "console_game_settings",
                                                     "console_audit"};
    return tables;
}

Store::Statement AuditStatement(int64_t gameId, const std::string& actor, const std::string& action,
                                const std::string& target, const nlohmann::json& before, const nlohmann::json& after,
                                int64_t nowMs) {
    // Ids order the log within a millisecond too; replicas sharing a database collide only when
    // they write in the same millisecond with the same sequence number, and that write then fails
    // whole (the caller answers "try again").
    static std::atomic<int64_t> sequence{0};
    const int64_t id = nowMs * 1000 + (sequence.fetch_add(1) % 1000);
    return {"INSERT INTO console_audit(id, game_id, at_ms, actor, action, target, before_json, after_json) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
            {id, gameId, nowMs, actor, action, target, before.dump(), after.dump()}};
}

} // namespace GmService
