#pragma once
// The console's read queries and player operations, on any Store engine: constant SQL in the
// common subset of SQLite and PostgreSQL with bound values only. Days are UTC days since the Unix
// epoch (`received_ms / 86400000` in both dialects); ranges are whole days, both ends included.
//
// Figures:
// - installs: players first seen on the day;
// - daily active: distinct players with a session entry, progress record or legacy session that day;
// - sessions: a player's session entries with no gap over 30 minutes between arrivals make one
//   session; its length is the sum of their durations; it counts on the day it started. A legacy
//   session report (sent when the game goes to the background) is one session of its duration;
// - ad impressions: the impression records of the session entries by ad format ("c" summed, "r"
//   revenue summed) plus the legacy sessions' per-format counters.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Store.h"

namespace GmService {

constexpr int64_t kDayMs = 86'400'000;
constexpr int64_t kSessionGapMs = 30 * 60 * 1000;
constexpr int64_t kMaxRangeDays = 400;

struct DayRange {
    int64_t fromDay = 0, toDay = 0;   // inclusive
    int64_t fromMs() const { return fromDay * kDayMs; }
    int64_t endMs() const { return (toDay + 1) * kDayMs; }   // exclusive
};

// "YYYY-MM-DD" <-> day number; nothing for a text that is not a real date.
std::optional<int64_t> ParseDay(const std::string& text);
std::string DayText(int64_t day);

// The range of the optional `from` and `to` texts: `to` defaults to today, `from` to 29 days
// before `to`. Nothing, with a message for the page, when a text is not a date, from > to, or the
// range is longer than kMaxRangeDays.
std::optional<DayRange> ParseDayRange(const std::string* from, const std::string* to, int64_t nowMs,
                                      std::string& error);

StoreResult<nlohmann::json> OverviewQuery(Store& store, int64_t gameId, const DayRange& range);
StoreResult<nlohmann::json> LevelsQuery(Store& store, int64_t gameId, const DayRange& range);
// Day-N columns of cohorts too young for them (install day + N after `today`) are null.
StoreResult<nlohmann::json> RetentionQuery(Store& store, int64_t gameId, const DayRange& range, int64_t today);
StoreResult<nlohmann::json> AbTestsQuery(Store& store, int64_t gameId, const DayRange& range);
StoreResult<nlohmann::json> DevicesQuery(Store& store, int64_t gameId, const DayRange& range);

// Player ids go out as decimal text ("player_id": "1234…"): they use all 63 bits.
//
// Players whose id is `q` or whose device id is `q` (look-ups by key); `q` empty: the 50 most
// recently seen.
StoreResult<nlohmann::json> PlayerSearch(Store& store, int64_t gameId, const std::string& q);
// The game a player id belongs to (ids are unique per store), or nothing.
StoreResult<std::optional<int64_t>> PlayerGame(Store& store, int64_t playerId);
// The player's row and all their records, oldest first: [{"table", "atMs", "row"}]. A null value
// when the player does not exist.
StoreResult<nlohmann::json> PlayerRecords(Store& store, int64_t gameId, int64_t playerId);
// Every row of the player in every player table; answered only once the audit row "export" is
// written, so no export goes unrecorded.
StoreResult<nlohmann::json> ExportPlayer(Store& store, int64_t gameId, int64_t playerId, const std::string& actor,
                                         int64_t nowMs);
// Deletes the player's rows from every player table and writes the audit row "delete" (how many
// rows per table, never their content) in one transaction. Answers the rows per table.
StoreResult<nlohmann::json> DeletePlayer(Store& store, int64_t gameId, int64_t playerId, const std::string& actor,
                                         int64_t nowMs);

// The audit log of a game, newest first (at most `limit` rows).
StoreResult<nlohmann::json> AuditLog(Store& store, int64_t gameId, int64_t limit);

} // namespace GmService
