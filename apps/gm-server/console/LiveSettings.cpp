/*
 * Keeps one read-only snapshot per game in memory and reconciles it with the row in the database.
 * Load seeds and reads the rows first; after that, readers go through CurrentGame, which fetches
 * the row again once per interval, and writers go through Update. Both hand what they fetched to
 * Apply, which turns it into a game with Build and swaps the snapshot only for a higher update
 * time. That time, `updatedMs`, doubles as the version for conflict checks and is guarded by
 * `_mutex` together with the snapshot pointer.
 */
#include "LiveSettings.h"

#include <set>

#include "ConsoleTables.h"

namespace GmService {

using nlohmann::json;

LiveSettings::LiveSettings(Store& store, const GmConfig& config, std::function<int64_t()> nowMs, int64_t refreshMs)
    : _store(store), _nowMs(std::move(nowMs)), _refreshMs(refreshMs) {
    for (const auto& g : config.games) {
        auto e = std::make_unique<Entry>();
        e->base = g;
        // Until a stored row is applied, the snapshot is the config's game and `updatedMs` stays
        // -1, so a row with any real time replaces it.
        e->current = std::make_shared<const GameConfig>(g);
        _games[g.gameId] = std::move(e);
        // `_games` is sorted by id, so the config's order is kept separately.
        _order.emplace_back(g.gameId, g.name);
    }
}

// Works on a copy of gameSettings and moves minClientVersion out of it: {"x": 1,
// "minClientVersion": 2} gives gameSettings {"x": 1} and minClientVersion 2. Without the key,
// minClientVersion is null, which Build reads as not set.
json LiveSettings::EditableOf(const GameConfig& game) {
    json gs = game.gameSettings.is_object() ? game.gameSettings : json::object();
    json minVersion = nullptr;
    if (auto it = gs.find("minClientVersion"); it != gs.end()) {
        minVersion = *it;
        gs.erase(it);
    }
    json tests = json::array();
    for (const auto& t : game.abTests) {
        json groups = json::array();
        for (const auto& g : t.groups) groups.push_back({{"group", g.group}, {"weight", g.weight}});
        tests.push_back({{"abTestId", t.abTestId}, {"groups", groups}});
    }
    return {{"gameSettings", gs}, {"settings", game.settings}, {"abTests", tests}, {"minClientVersion", minVersion}};
}

// Checks the shape first, then assembles a config-style game and lets the config parser have the
// last word. `base` supplies the fields that are not editable, so stored or submitted values
// cannot replace them.
std::optional<GameConfig> LiveSettings::Build(const GameConfig& base, const json& editable, std::string& error) {
    auto fail = [&](std::string text) -> std::optional<GameConfig> {
        error = std::move(text);
        return std::nullopt;
    };
    if (!editable.is_object()) return fail("the settings must be a JSON object");
    // A missing key becomes a null value. The checks below therefore refuse an object without
    // gameSettings, settings or abTests, while a missing minClientVersion passes as unset.
    const json& gs = editable.contains("gameSettings") ? editable["gameSettings"] : json();
    const json& settings = editable.contains("settings") ? editable["settings"] : json();
    const json& tests = editable.contains("abTests") ? editable["abTests"] : json();
    const json& minVersion = editable.contains("minClientVersion") ? editable["minClientVersion"] : json();
    if (!gs.is_object()) return fail("gameSettings must be a JSON object");
    if (!settings.is_object()) return fail("settings must be a JSON object");
    if (!tests.is_array()) return fail("abTests must be an array");
    if (!minVersion.is_null() && !minVersion.is_number()) return fail("minClientVersion must be a number");
    std::set<int64_t> testIds;
    for (const auto& t : tests) {
        if (!t.is_object() || !t.contains("abTestId") || !t["abTestId"].is_number_integer())
            return fail("every A/B test needs an integer abTestId");
        if (!testIds.insert(t["abTestId"].get<int64_t>()).second)
            return fail("A/B test " + t["abTestId"].dump() + " is listed twice");
        if (!t.contains("groups") || !t["groups"].is_array() || t["groups"].empty())
            return fail("A/B test " + t["abTestId"].dump() + " needs a non-empty groups array");
        std::set<int64_t> groups;
        for (const auto& g : t["groups"]) {
            if (!g.is_object() || !g.contains("group") || !g["group"].is_number_integer())
                return fail("A/B test " + t["abTestId"].dump() + ": every group needs an integer group number");
            if (!g.contains("weight") || !g["weight"].is_number())
                return fail("A/B test " + t["abTestId"].dump() + ": every group needs a numeric weight");
            if (g["weight"].get<double>() < 0)
                return fail("A/B test " + t["abTestId"].dump() + ": weights must not be negative");
            if (!groups.insert(g["group"].get<int64_t>()).second)
                return fail("A/B test " + t["abTestId"].dump() + ": group " + g["group"].dump() + " is listed twice");
        }
    }
    json game = {{"gameId", base.gameId}, {"name", base.name}, {"secretKey", base.secretKey},
                 {"gameSettings", gs},    {"settings", settings}, {"abTests", tests}};
    // The separate minClientVersion field is the only one that counts; a copy left inside
    // gameSettings would compete with it.
    game["gameSettings"].erase("minClientVersion");
    if (!minVersion.is_null()) game["minClientVersion"] = minVersion;
    if (base.qualitySetting) game["qualitySetting"] = *base.qualitySetting;
    // The config file's own rules (weights > 0 in total, types) apply to the console's values too.
    auto parsed = GmConfig::FromJson(json{{"games", json::array({game})}}, error);
    if (!parsed) {
        // The message already concerns a single game, so a leading "game 7: " is cut off, and only
        // when it stands at the very start.
        const std::string prefix = "game " + std::to_string(base.gameId) + ": ";
        if (error.rfind(prefix, 0) == 0) error = error.substr(prefix.size());
        return std::nullopt;
    }
    return std::move(parsed->games.front());
}

// Runs before requests are served. It stops at the first game that fails, leaving later games
// unseeded and on their config values.
bool LiveSettings::Load(std::string& error) {
    std::lock_guard lock(_mutex);
    const int64_t now = _nowMs();
    for (auto& [id, e] : _games) {
        // Replicas starting together may both seed: the first insert wins, the other is a no-op.
        auto r = _store.Transaction({{"INSERT INTO console_game_settings(game_id, body, updated_ms, updated_by) "
                                      "VALUES (?1, ?2, ?3, ?4) ON CONFLICT (game_id) DO NOTHING",
                                      {id, EditableOf(e->base).dump(), now, std::string("config file")}}});
        if (!r.ok()) {
            error = "cannot seed the settings of game " + std::to_string(id) + ": the database is unavailable";
            return false;
        }
        // Reads the row back even after seeding, because the insert does nothing when a row
        // exists. Stored edits thus outlive a restart and win over the config file's editable
        // values.
        if (!Apply(*e, Fetch(id), error)) return false;
        e->checkedMs = now;
    }
    return true;
}

// Keeps two cases apart: `ok` false means the query failed, while `ok` true with `updatedMs` -1
// means the game has no row.
LiveSettings::Stored LiveSettings::Fetch(int64_t gameId) {
    Stored stored;
    auto rows = _store.Query("SELECT body, updated_ms FROM console_game_settings WHERE game_id = ?1", {gameId});
    if (!rows.ok()) return stored;
    stored.ok = true;
    if (!rows.value.empty()) {
        stored.updatedMs = rows.value[0]["updated_ms"].get<int64_t>();
        stored.body = rows.value[0]["body"].get<std::string>();
    }
    return stored;
}

// Caller holds _mutex.
bool LiveSettings::Apply(Entry& entry, const Stored& stored, std::string& error) {
    if (!stored.ok) {
        error = "the database is unavailable";
        return false;
    }
    // Not seeded (yet): the config's values hold. Older than what this process wrote: keep ours.
    if (stored.updatedMs < 0 || stored.updatedMs <= entry.updatedMs) return true;
    // Unparsable text yields a discarded value instead of an exception, and Build refuses it
    // because it is not an object.
    json body = json::parse(stored.body, nullptr, false);
    auto built = Build(entry.base, body, error);
    if (!built) {
        error = "stored settings of game " + std::to_string(entry.base.gameId) + " are not valid: " + error;
        return false;
    }
    entry.current = std::make_shared<const GameConfig>(std::move(*built));
    entry.updatedMs = stored.updatedMs;
    return true;
}

std::shared_ptr<const GameConfig> LiveSettings::CurrentGame(int64_t gameId) {
    auto it = _games.find(gameId);   // the set of games never changes after construction
    if (it == _games.end()) return nullptr;
    Entry& e = *it->second;
    const int64_t now = _nowMs();
    int64_t checked = e.checkedMs.load();
    // One caller per interval looks for another replica's change; the others keep the snapshot.
    if (now - checked >= _refreshMs && e.checkedMs.compare_exchange_strong(checked, now)) {
        // The query runs unlocked, so a slow store never holds up the requests reading snapshots.
        Stored stored = Fetch(gameId);
        // An Update may have finished while the query ran. Apply compares update times under the
        // lock, so the older row just fetched cannot undo it.
        std::lock_guard lock(_mutex);
        std::string error;
        Apply(e, stored, error);   // on failure the last good values keep serving
    }
    std::lock_guard lock(_mutex);
    return e.current;
}

json LiveSettings::Editable(int64_t gameId) {
    auto game = CurrentGame(gameId);
    return game ? EditableOf(*game) : json();
}

int64_t LiveSettings::Version(int64_t gameId) {
    // Called for its refresh as well as for the unknown-game check. It releases `_mutex` before
    // returning, so taking the lock below does not deadlock.
    if (!CurrentGame(gameId)) return -1;
    std::lock_guard lock(_mutex);
    return _games.at(gameId)->updatedMs;
}

LiveSettings::UpdateResult LiveSettings::Update(int64_t gameId, const json& change, const std::string& actor,
                                                std::optional<int64_t> baseVersion) {
    UpdateResult result;
    auto it = _games.find(gameId);
    if (it == _games.end()) {
        result.status = UpdateStatus::UnknownGame;
        return result;
    }
    auto invalid = [&](std::string text) {
        result.status = UpdateStatus::Invalid;
        result.error = std::move(text);
        return result;
    };
    if (!change.is_object()) return invalid("the body must be a JSON object");
    for (const auto& [key, value] : change.items())
        if (key != "gameSettings" && key != "settings" && key != "abTests" && key != "minClientVersion")
            return invalid("unknown field \"" + key + "\"");
    Entry& e = *it->second;
    // Held until the function returns, so a second update in this process starts from the first
    // one's result.
    std::lock_guard lock(_mutex);
    std::string error;
    if (!Apply(e, Fetch(gameId), error)) {   // edit on top of the latest stored values, whoever wrote them
        result.status = UpdateStatus::Unavailable;
        return result;
    }
    // If the editor loaded version 5000 and the row is now at 6000, the change is refused. Without
    // a base version it is laid over the latest values.
    if (baseVersion && *baseVersion != e.updatedMs) {
        result.status = UpdateStatus::Conflict;
        return result;
    }
    const json before = EditableOf(*e.current);
    json after = before;
    // Each key is replaced whole, not merged: sending settings {"a": 1} drops every other setting.
    // A null minClientVersion removes the limit.
    for (const auto& [key, value] : change.items()) after[key] = value;
    // The remote settings may come as the JSON text the client receives.
    if (after["settings"].is_string()) {
        json parsed = json::parse(after["settings"].get<std::string>(), nullptr, false);
        if (parsed.is_discarded()) return invalid("settings is not valid JSON");
        after["settings"] = parsed;
    }
    auto built = Build(e.base, after, error);
    if (!built) return invalid(error);
    // Taken from the built game, so what is stored, audited and returned is what will be served;
    // extra fields in an A/B test, for example, are dropped.
    after = EditableOf(*built);
    // If the stored version is 5000 and the clock says 4990, the new version is 5001. Apply skips
    // anything not higher than what it has, so an equal or lower time would go unseen.
    const int64_t now = std::max(_nowMs(), e.updatedMs + 1);   // strictly newer, so replicas notice
    // Compare and swap on the version: a replica that wrote in between makes this change nothing
    // (0 rows), and the audit row is only written when the settings row now carries this change.
    auto audit = AuditStatement(gameId, actor, "settings", "game " + std::to_string(gameId), before, after, now);
    // The order matters: the audit SELECT looks for the row as the UPDATE leaves it, matching
    // game, time and actor through ?1 to ?3.
    auto r = _store.Transaction(
        {{"UPDATE console_game_settings SET body = ?1, updated_ms = ?2, updated_by = ?3 "
          "WHERE game_id = ?4 AND updated_ms = ?5",
          {after.dump(), now, actor, gameId, e.updatedMs}},
         {"INSERT INTO console_audit(game_id, at_ms, actor, action, target, before_json, after_json) "
          "SELECT ?1, ?2, ?3, ?4, ?5, ?6, ?7 WHERE EXISTS (SELECT 1 FROM console_game_settings "
          "WHERE game_id = ?1 AND updated_ms = ?2 AND updated_by = ?3)",
          audit.second}});
    if (!r.ok()) {
        result.status = UpdateStatus::Unavailable;
        return result;
    }
    // One settings row plus one audit row makes 2. Had another replica moved the version from 5000
    // to 5600, the UPDATE would match nothing, no audit row would follow and the total would be 0.
    if (r.value != 2) {
        result.status = UpdateStatus::Conflict;
        return result;
    }
    // Memory changes only after the transaction succeeded. Requests still holding the old snapshot
    // keep it alive until they let go.
    e.current = std::make_shared<const GameConfig>(std::move(*built));
    e.updatedMs = now;
    result.status = UpdateStatus::Ok;
    result.editable = std::move(after);
    // The caller can pass this as the base version of its next change.
    result.version = now;
    return result;
}

} // namespace GmService
