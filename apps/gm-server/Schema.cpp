#include "Schema.h"

#include <map>
#include <set>

namespace GmService {

SchemaOp Create(Table t) {
    SchemaOp op;
    op.kind = SchemaOp::Kind::Create;
    op.table = std::move(t);
    return op;
}

SchemaOp Rebuild(Table t) {
    SchemaOp op;
    op.kind = SchemaOp::Kind::Rebuild;
    op.table = std::move(t);
    return op;
}

SchemaOp Sql(std::string sqlite, std::string postgres) {
    SchemaOp op;
    op.kind = SchemaOp::Kind::Sql;
    op.sqlite = std::move(sqlite);
    op.postgres = std::move(postgres);
    return op;
}

namespace {

constexpr ColumnType I = ColumnType::Integer, R = ColumnType::Real, T = ColumnType::Text;

Column Nullable(std::string name, ColumnType type) { return Column{std::move(name), type, false}; }

// Columns of a player's handshake details (players).
std::vector<Column> PlayerColumns() {
    return {{"player_id", I}, {"game_id", I}, {"device_id", T}, {"created_ms", I}, {"last_seen_ms", I},
            {"init_count", I}, Nullable("platform", I), Nullable("environment", I), Nullable("user_age", I),
            Nullable("lang", T), Nullable("device_model", T), Nullable("device_os", T),
            Nullable("client_version", T), Nullable("advertiser_id", T), Nullable("ref_source", T),
            Nullable("adjust_id", T)};
}

// The tables that hold one row per event of a player, with a generated id.
struct EventTable {
    const char* name;
    std::vector<Column> columns;
};
std::vector<EventTable> EventTables() {
    return {
        {"progress", {{"game_id", I}, {"player_id", I}, {"step_name", T}, {"step_count", I},
                      {"step_duration", R}, {"status", I}, {"received_ms", I}}},
        {"legacy_sessions", {{"game_id", I}, {"player_id", I}, {"duration", I}, {"rewarded_watched", I},
                             {"interstitial_watched", I}, {"banner_watched", I}, {"received_ms", I}}},
        {"payments", {{"game_id", I}, {"player_id", I}, {"is_subscription", I}, {"receipt", T},
                      Nullable("price", T), Nullable("currency", T), {"user_initiated", I}, {"received_ms", I}}},
        {"push_tokens", {{"game_id", I}, {"player_id", I}, {"push_token", T}, {"received_ms", I}}},
        {"ab_changes", {{"game_id", I}, {"player_id", I}, {"ab_test_id", I}, {"ab_test_group", I},
                        {"received_ms", I}}},
        {"advertiser_ids", {{"game_id", I}, {"player_id", I}, {"advertiser_id", T}, {"received_ms", I}}},
    };
}

std::vector<Column> SessionEntryColumns() {
    return {{"game_id", I}, {"entry_key", T}, {"player_id", I}, {"duration", I}, {"impression_data", T},
            {"received_ms", I}, Nullable("confirmed_ms", I)};
}

std::vector<Column> PerformanceColumns() {
    return {{"game_id", I}, {"device_model", T}, {"device_os", T}, {"quality_setting", I}, {"initial_fps", I},
            {"final_fps", I}, {"received_ms", I}};
}

Table AbAssignments() {
    return {"ab_assignments", false,
            {{"game_id", I}, {"player_id", I}, {"ab_test_id", I}, {"ab_test_group", I}, {"assigned_ms", I}},
            {"game_id", "player_id", "ab_test_id"}, {}, {}};
}

// Version 1: the tables as the first service created them (SQLite only; keyed by id and device).
SchemaStep Version1() {
    SchemaStep s;
    s.push_back(Create({"players", false, PlayerColumns(), {"player_id"}, {{"game_id", "device_id"}}, {}}));
    s.push_back(Create(AbAssignments()));
    for (auto& e : EventTables())
        if (std::string(e.name) == "progress") s.push_back(Create({e.name, true, e.columns, {}, {}, {}}));
    s.push_back(Create({"session_entries", false, SessionEntryColumns(), {"game_id", "entry_key"}, {}, {}}));
    for (auto& e : EventTables())
        if (std::string(e.name) != "progress") s.push_back(Create({e.name, true, e.columns, {}, {}, {}}));
    s.push_back(Create({"performance_reports", true, PerformanceColumns(), {}, {}, {}}));
    return s;
}

// Version 2: keys made for distribution on player_id. A player's rows are keyed by
// (game_id, player_id, ...); the device's player moves to its own table `devices` keyed by
// (game_id, device_id), the one lookup that is not by player. Session entries are keyed by
// (game_id, player_id, entry_key): a key carries its player's id as prefix ("<playerId>_<s>")
// and the front refuses a key that names another player, so a key is still kept once per game.
SchemaStep Version2() {
    SchemaStep s;
    s.push_back(Create({"devices", false, {{"game_id", I}, {"device_id", T}, {"player_id", I}, {"created_ms", I}},
                        {"game_id", "device_id"}, {}, {}}));
    s.push_back(Sql("INSERT INTO devices(game_id, device_id, player_id, created_ms) "
                    "SELECT game_id, device_id, player_id, created_ms FROM players"));
    s.push_back(Rebuild({"players", false, PlayerColumns(), {"game_id", "player_id"}, {}, {}}));
    s.push_back(Rebuild({"session_entries", false, SessionEntryColumns(), {"game_id", "player_id", "entry_key"},
                         {}, {}}));
    for (auto& e : EventTables()) s.push_back(Rebuild({e.name, true, e.columns, {"game_id", "player_id", "id"}, {}, {}}));
    s.push_back(Rebuild({"performance_reports", true, PerformanceColumns(), {"game_id", "id"}, {}, {}}));
    return s;
}

// Version 3: the publisher console's tables (each game's live settings, the audit log of console
// writes) and the indexes of its date-range figures, chosen with bench/console_bench on a generated
// history. The indexes are plain SQL: a later Rebuild of one of these tables must list them again.
SchemaStep Version3() {
    SchemaStep s;
    s.push_back(Create({"console_game_settings", false,
                        {{"game_id", I}, {"body", T}, {"updated_ms", I}, {"updated_by", T}}, {"game_id"}, {}, {}}));
    s.push_back(Create({"console_audit", true,
                        {{"game_id", I}, {"at_ms", I}, {"actor", T}, {"action", T}, {"target", T},
                         {"before_json", T}, {"after_json", T}},
                        {"game_id", "id"}, {}, {{"game_id", "at_ms"}}}));
    for (const char* sql : {
             "CREATE INDEX IF NOT EXISTS console_players_created ON players(game_id, created_ms)",
             // Covering: the sessions, daily-active and retention scans read no table row.
             "CREATE INDEX IF NOT EXISTS console_session_entries_time "
             "ON session_entries(game_id, received_ms, player_id, duration)",
             "CREATE INDEX IF NOT EXISTS console_progress_time "
             "ON progress(game_id, received_ms, step_name, player_id, step_count, status, step_duration)",
             "CREATE INDEX IF NOT EXISTS console_payments_time ON payments(game_id, received_ms)",
             "CREATE INDEX IF NOT EXISTS console_performance_time ON performance_reports(game_id, received_ms)",
         })
        s.push_back(Sql(sql));
    return s;
}

// Version 4: the console's player look-ups by key: a player's device rows (deletion, the player's
// page), a player id without its game, and the players seen last (the players page).
SchemaStep Version4() {
    SchemaStep s;
    for (const char* sql : {
             "CREATE INDEX IF NOT EXISTS console_devices_player ON devices(game_id, player_id)",
             "CREATE INDEX IF NOT EXISTS console_players_id ON players(player_id)",
             "CREATE INDEX IF NOT EXISTS console_players_seen ON players(game_id, last_seen_ms)",
         })
        s.push_back(Sql(sql));
    return s;
}

// Version 5: the upload keys of progress batches, stored with the batch's records in one
// transaction, so a batch the client sends again (its answer was lost) is stored once.
SchemaStep Version5() {
    SchemaStep s;
    s.push_back(Create({"progress_uploads", false,
                        {{"game_id", I}, {"player_id", I}, {"upload_id", T}, {"record_count", I}, {"received_ms", I}},
                        {"game_id", "player_id", "upload_id"}, {}, {}}));
    return s;
}

std::string TypeName(ColumnType t, Dialect d) {
    switch (t) {
        case ColumnType::Integer: return d == Dialect::Sqlite ? "INTEGER" : "BIGINT";
        case ColumnType::Real: return d == Dialect::Sqlite ? "REAL" : "DOUBLE PRECISION";
        case ColumnType::Text: return "TEXT";
    }
    return "TEXT";
}

std::string Join(const std::vector<std::string>& names, const char* sep = ", ") {
    std::string out;
    for (auto& n : names) out += (out.empty() ? "" : sep) + n;
    return out;
}

std::string IndexName(const std::string& table, const std::vector<std::string>& cols, const char* tag) {
    return table + "_" + tag + "_" + Join(cols, "_");
}

// The indexes that go with `t` once it has its final name.
std::vector<std::string> RenderIndexes(const Table& t, Dialect d) {
    std::vector<std::string> out;
    if (t.hasId && !t.key.empty() && d == Dialect::Sqlite)
        out.push_back("CREATE UNIQUE INDEX IF NOT EXISTS " + IndexName(t.name, t.key, "key") + " ON " + t.name + "(" +
                      Join(t.key) + ")");
    for (auto& ix : t.indexes)
        out.push_back("CREATE INDEX IF NOT EXISTS " + IndexName(t.name, ix, "ix") + " ON " + t.name + "(" + Join(ix) +
                      ")");
    return out;
}

} // namespace

std::vector<std::string> RenderCreate(const Table& t, Dialect d, const std::string& asName) {
    std::string name = asName.empty() ? t.name : asName;
    std::vector<std::string> parts;
    if (t.hasId)
        parts.push_back(d == Dialect::Sqlite ? "id INTEGER PRIMARY KEY AUTOINCREMENT"
                        : t.key.empty()      ? "id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"
                                             : "id BIGINT GENERATED BY DEFAULT AS IDENTITY");
    for (auto& c : t.columns) parts.push_back(c.name + " " + TypeName(c.type, d) + (c.notNull ? " NOT NULL" : ""));
    if (!t.key.empty() && (!t.hasId || d == Dialect::Postgres)) parts.push_back("PRIMARY KEY(" + Join(t.key) + ")");
    for (auto& u : t.unique) parts.push_back("UNIQUE(" + Join(u) + ")");
    std::vector<std::string> out{"CREATE TABLE " + name + "(" + Join(parts) + ")"};
    if (asName.empty())
        for (auto& s : RenderIndexes(t, d)) out.push_back(s);
    return out;
}

std::vector<std::string> RenderOp(const SchemaOp& op, Dialect d) {
    switch (op.kind) {
        case SchemaOp::Kind::Sql: return {d == Dialect::Sqlite ? op.sqlite : op.postgres};
        case SchemaOp::Kind::Create: return RenderCreate(op.table, d);
        case SchemaOp::Kind::Rebuild: {
            // Copy into a new table, then swap names. The columns copied are the new table's own
            // (a Rebuild never adds a column; add columns with a Sql step or a new table).
            const Table& t = op.table;
            std::string tmp = t.name + "__new";
            std::vector<std::string> cols;
            if (t.hasId) cols.push_back("id");
            for (auto& c : t.columns) cols.push_back(c.name);
            std::vector<std::string> out = RenderCreate(t, d, tmp);
            out.push_back("INSERT INTO " + tmp + "(" + Join(cols) + ") SELECT " + Join(cols) + " FROM " + t.name);
            out.push_back("DROP TABLE " + t.name);
            out.push_back("ALTER TABLE " + tmp + " RENAME TO " + t.name);
            if (t.hasId && d == Dialect::Postgres)
                // Explicit ids were copied: the identity continues after the highest one.
                out.push_back("SELECT setval(pg_get_serial_sequence('" + t.name + "', 'id'), COALESCE(MAX(id), 0) + 1, "
                              "false) FROM " + t.name);
            for (auto& s : RenderIndexes(t, d)) out.push_back(s);
            return out;
        }
    }
    return {};
}

const std::vector<SchemaStep>& SchemaSteps() {
    // One entry per version; append new steps at the end.
    static const std::vector<SchemaStep> steps = {
        Version1(),
        Version2(),
        Version3(),
        Version4(),
        Version5(),
    };
    return steps;
}

int CurrentSchemaVersion() { return static_cast<int>(SchemaSteps().size()); }

const std::vector<Table>& CurrentTables() {
    static const std::vector<Table> tables = [] {
        std::vector<Table> out;
        for (auto& step : SchemaSteps())
            for (auto& op : step) {
                if (op.kind == SchemaOp::Kind::Sql) continue;
                bool replaced = false;
                for (auto& t : out)
                    if (t.name == op.table.name) { t = op.table; replaced = true; }
                if (!replaced) out.push_back(op.table);
            }
        return out;
    }();
    return tables;
}

const char* SchemaVersionTableSql(Dialect d) {
    return d == Dialect::Sqlite
               ? "CREATE TABLE IF NOT EXISTS schema_version(version INTEGER PRIMARY KEY, applied_ms INTEGER NOT NULL)"
               : "CREATE TABLE IF NOT EXISTS schema_version(version BIGINT PRIMARY KEY, applied_ms BIGINT NOT NULL)";
}

} // namespace GmService
