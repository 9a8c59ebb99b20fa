/*
 * Answers the console's pages from the store as JSON: date ranges are parsed into day numbers, SQL
 * reads the rows, and the code here merges, sums and sorts them. The statistics pages hand their
 * body to Parallel, which runs it twice, first to start the queries and then to collect the
 * answers, so a body must issue the same queries in the same order both times. The player pages
 * use a Runner directly, since their later steps depend on earlier answers. A Runner remembers the
 * first failure, and Done turns that into a failed result, so callers check once at the end
 * instead of after each query. Export and delete also write an audit entry through
 * Store::Transaction.
 */
#include "ConsoleQueries.h"

#include <algorithm>
#include <cstdlib>
#include <future>
#include <map>

#include "ConsoleTables.h"

namespace GmService {

using nlohmann::json;

namespace {

// Civil date <-> days since 1970-01-01 (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // The year is counted from March, so that a leap day falls at its very end; January and
    // February therefore belong to the year before.
    y -= m <= 2;
    // Eras are 400 years of 146097 days. Subtracting 399 first makes the division round down for
    // negative years, where C++ would round towards zero.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // March is month 0 and February month 11; the 153/5 step gives the days before a month in the
    // pattern 31, 30, 31, 30, 31.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the number of days from 0000-03-01 to 1970-01-01. For 2024-03-01: era 5, yoe 24,
    // doy 0, doe 24 * 365 + 6 = 8766, so 5 * 146097 + 8766 - 719468 = 19783.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, by the same March-based steps. Day 19783 becomes 739251, era 5 and
// doe 8766, then yoe 24, doy 0 and mp 0, which is 2024-03-01.
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days passed so far, so that dividing by 365 gives the year of the era
    // even on the last day of a leap year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February were counted with the previous March-based year, so the civil year is
    // one higher.
    y += m <= 2;
}

// A number column as a double, whatever the engine made of it (integer, real, numeric text).
double Num(const json& v) {
    // SQL NULL, such as a SUM over no rows, is neither number nor string and falls through to 0.
    // Text that does not begin with a number also gives 0.
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) return std::strtod(v.get<std::string>().c_str(), nullptr);
    return 0;
}
int64_t Int(const json& v) {
    // Integers are taken directly and not through Num, since a double would round values above 53
    // bits, player ids among them. Reals are cut towards zero.
    if (v.is_number_integer()) return v.get<int64_t>();
    return static_cast<int64_t>(Num(v));
}

// Runs one query; on failure marks `ok` false and answers an empty array. A page's queries do not
// depend on each other's results, so Parallel() runs the page twice: once launching every query
// on its own thread (the stores serve reads concurrently), once consuming the answers in order.
struct Runner {
    // Direct queries on the spot and is for code whose next query depends on the last answer.
    // Launch starts queries and answers with empty results; Consume hands out the started queries'
    // results by position.
    enum class Mode { Direct, Launch, Consume };
    explicit Runner(Store& s, Mode m = Mode::Direct) : store(s), mode(m) {}
    Store& store;
    Mode mode;
    bool ok = true;
    std::vector<std::future<StoreResult<json>>> futures;
    size_t next = 0;
    json operator()(const std::string& sql, const std::vector<SqlValue>& args) {
        if (mode == Mode::Launch) {
            // The text and the arguments are copied into the task, because the caller's
            // temporaries are gone before it runs. The store is held by pointer, so it must
            // outlive the futures; a future from std::async waits for its task when destroyed,
            // which keeps that true even if the page body throws.
            futures.push_back(std::async(std::launch::async, [s = &store, sql, args] { return s->Query(sql, args); }));
            return json::array();
        }
        // In Consume mode the future is taken even after a failure, so that `next` stays in step
        // with the calls. In Direct mode a failure stops further queries from reaching the store.
        StoreResult<json> r = mode == Mode::Consume ? futures.at(next++).get() : (ok ? store.Query(sql, args) : StoreResult<json>{});
        if (!ok) return json::array();
        if (!r.ok()) {
            ok = false;
            return json::array();
        }
        return std::move(r.value);
    }
    // Like operator(), with the rows reduced by `fn` (a pure function) on the query's own thread.
    template <typename Fn>
    json Map(const std::string& sql, const std::vector<SqlValue>& args, Fn fn) {
        // The reduction runs inside the task, so the parts of a page are parsed side by side and
        // only the small sums come back.
        if (mode == Mode::Launch) {
            futures.push_back(std::async(std::launch::async, [s = &store, sql, args, fn] {
                auto r = s->Query(sql, args);
                if (r.ok()) r.value = fn(r.value);
                return r;
            }));
            return json();
        }
        // The task has already applied `fn`, so the value passes through unchanged; applying it
        // again would treat the sums as rows. After a failure this is an empty array, which is why
        // callers test for the shape they expect.
        if (mode == Mode::Consume) return (*this)(sql, args);
        json rows = (*this)(sql, args);
        return ok ? fn(rows) : json();
    }
};

// {"format": [impressions, revenue]} of session entries' impression texts.
json ImpressionsByFormat(const json& rows) {
    std::map<std::string, std::pair<int64_t, double>> formats;
    for (const auto& row : rows) {
        if (!row["impression_data"].is_string()) continue;
        // The last argument turns exceptions off: malformed text yields a discarded value, which
        // fails the is_object() test and skips just this entry.
        json data = json::parse(row["impression_data"].get<std::string>(), nullptr, false);
        if (!data.is_object() || !data.contains("impressionDataList") || !data["impressionDataList"].is_array()) continue;
        for (const auto& rec : data["impressionDataList"]) {
            if (!rec.is_object()) continue;
            std::string format = rec.contains("f") && rec["f"].is_string() ? rec["f"].get<std::string>() : "";
            if (format.empty()) format = "(no format)";
            auto& f = formats[format];
            // A record without "c" or "r" adds 0 to that sum but still makes its format appear.
            // Records of {"c": 2, "r": 0.5} and {"c": 1} under one format give [3, 0.5].
            f.first += rec.contains("c") ? Int(rec["c"]) : 0;
            f.second += rec.contains("r") ? Num(rec["r"]) : 0;
        }
    }
    json out = json::object();
    for (const auto& [format, f] : formats) out[format] = {f.first, f.second};
    return out;
}

// Player ids use all 63 bits; a browser reads JSON numbers as doubles (53 bits), so ids go out as
// decimal text.
json IdsAsText(json rows) {
    // Rows without a player_id, or with one that is not an integer, pass through unchanged, so
    // this can be applied to the rows of whichever table was read.
    for (auto& row : rows)
        if (row.is_object() && row.contains("player_id") && row["player_id"].is_number_integer())
            row["player_id"] = std::to_string(row["player_id"].get<int64_t>());
    return rows;
}

StoreResult<json> Done(const Runner& run, json value) {
    StoreResult<json> r;
    if (run.ok) {
        r.status = StoreStatus::Ok;
        r.value = std::move(value);
    }
    return r;
}

// The body must be repeatable: its first value is thrown away, and its results must live in its
// own locals, or they would be counted twice. It must not choose queries by what earlier ones
// returned, as the first pass sees no rows at all. For the same reason its arithmetic has to cope
// with zero totals.
template <typename Body>
StoreResult<json> Parallel(Store& store, Body body) {
    Runner launch{store, Runner::Mode::Launch};
    body(launch);
    Runner consume{store, Runner::Mode::Consume};
    // The futures stand in launch order, and Consume takes them by that position.
    consume.futures = std::move(launch.futures);
    json value = body(consume);
    return Done(consume, std::move(value));
}

// Sessions of the range: one row per session with its player, start day and length, for the
// players whose id is ?6 modulo ?5. A page runs kSessionParts of these at once: the window passes
// over the entries are most of a page's time, and players split them without changing a session.
constexpr int64_t kSessionParts = 4;
// Splits a player's entries into sessions. `e` pairs each entry with the time of the one before,
// `s` counts the gaps longer than ?4 as a running session number, and `t` folds each number into
// one row. Entries at 0, G and 2G + 1 with a gap limit of G are flagged 1, 0, 1 and so numbered 1,
// 1, 2: a pause of exactly G does not split. A session belongs to the day of its first entry, even
// when it runs past midnight. Entries before ?2 are not seen, so a player's first entry in range
// opens a session.
const char* kSessionsCte =
    "WITH e AS (SELECT player_id, received_ms, duration, "
    "  LAG(received_ms) OVER (PARTITION BY player_id ORDER BY received_ms) AS prev_ms "
    "  FROM session_entries WHERE game_id = ?1 AND received_ms >= ?2 AND received_ms < ?3 "
    "  AND player_id % ?5 = ?6), "
    "s AS (SELECT player_id, received_ms, duration, "
    "  SUM(CASE WHEN prev_ms IS NULL OR received_ms - prev_ms > ?4 THEN 1 ELSE 0 END) "
    "  OVER (PARTITION BY player_id ORDER BY received_ms ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW) AS sn "
    "  FROM e), "
    "t AS (SELECT player_id, MIN(received_ms) / 86400000 AS d, CAST(SUM(duration) AS BIGINT) AS len "
    "  FROM s GROUP BY player_id, sn) ";

// The median of a histogram (value -> count): the middle value, or the mean of the two middle ones.
template <typename Value>
double Median(const std::map<Value, int64_t>& hist) {
    int64_t count = 0;
    for (const auto& [v, n] : hist) count += n;
    if (count == 0) return 0;
    const int64_t lo = (count - 1) / 2, hi = count / 2;   // 0-based ranks of the middle
    double a = 0, b = 0;
    int64_t seen = 0;
    // Each value covers the ranks from `seen` to seen + n - 1. For {10: 2, 20: 1, 40: 1} the count
    // is 4 and the middle ranks are 1 and 2: 10 covers ranks 0 and 1, 20 covers rank 2, so the
    // median is 15. With an odd count both ranks are the same and the value is returned as it is.
    // The loop may stop at `hi` because `lo` is never behind it.
    for (const auto& [v, n] : hist) {
        if (seen <= lo && lo < seen + n) a = static_cast<double>(v);
        if (seen <= hi && hi < seen + n) { b = static_cast<double>(v); break; }
        seen += n;
    }
    return (a + b) / 2;
}

// Levels first by their number ("L001" < "L010" < "L100"), other steps (GameStart) before them.
bool StepLess(const std::string& a, const std::string& b) {
    auto level = [](const std::string& s) -> int64_t {
        // -1 marks a name that is not "L" followed by digits alone, and puts it before level 0.
        if (s.size() < 2 || s[0] != 'L') return -1;
        for (size_t i = 1; i < s.size(); ++i)
            if (s[i] < '0' || s[i] > '9') return -1;
        return std::strtoll(s.c_str() + 1, nullptr, 10);
    };
    int64_t la = level(a), lb = level(b);
    // Names of equal number, such as "L1" and "L01", or two names without one, fall back to text
    // order, so that different names never compare as equal.
    if (la != lb) return la < lb;
    return a < b;
}

} // namespace

std::optional<int64_t> ParseDay(const std::string& text) {
    // Shape and digits are checked first because strtoll alone would accept signs, blanks and
    // trailing text.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    const int64_t y = std::strtoll(text.substr(0, 4).c_str(), nullptr, 10);
    const unsigned m = static_cast<unsigned>(std::strtoul(text.substr(5, 2).c_str(), nullptr, 10));
    const unsigned d = static_cast<unsigned>(std::strtoul(text.substr(8, 2).c_str(), nullptr, 10));
    if (m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
    const int64_t day = DaysFromCivil(y, m, d);
    int64_t y2;
    unsigned m2, d2;
    // The range checks let through days that a month does not have. DaysFromCivil rolls these
    // over, so 2026-02-30 comes back as 2026-03-02 and no longer matches what was typed.
    CivilFromDays(day, y2, m2, d2);
    if (y2 != y || m2 != m || d2 != d) return std::nullopt;   // 2026-02-30 and the like
    return day;
}

std::string DayText(int64_t day) {
    int64_t y;
    unsigned m, d;
    CivilFromDays(day, y, m, d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
    return buf;
}

// A null or empty bound takes its default. On a bad one `error` gets the text and nothing is
// returned; on success `error` is left untouched.
std::optional<DayRange> ParseDayRange(const std::string* from, const std::string* to, int64_t nowMs,
                                      std::string& error) {
    DayRange r;
    // Days are whole multiples of kDayMs since the epoch, so "today" changes at midnight UTC.
    r.toDay = nowMs / kDayMs;
    if (to && !to->empty()) {
        auto d = ParseDay(*to);
        if (!d) { error = "to must be a date YYYY-MM-DD"; return std::nullopt; }
        r.toDay = *d;
    }
    // Both ends count, so 29 days back makes a range of 30. The default follows `to`, not today:
    // with `to` at day 100 and no `from`, the range is days 71 to 100.
    r.fromDay = r.toDay - 29;
    if (from && !from->empty()) {
        auto d = ParseDay(*from);
        if (!d) { error = "from must be a date YYYY-MM-DD"; return std::nullopt; }
        r.fromDay = *d;
    }
    if (r.fromDay > r.toDay) { error = "from is after to"; return std::nullopt; }
    // The + 1 counts both ends: a range from a day to the same day is one day long.
    if (r.toDay - r.fromDay + 1 > kMaxRangeDays) {
        error = "the range is longer than " + std::to_string(kMaxRangeDays) + " days";
        return std::nullopt;
    }
    return r;
}

StoreResult<json> OverviewQuery(Store& store, int64_t gameId, const DayRange& range) {
    return Parallel(store, [&](Runner& run) -> json {
        const std::vector<SqlValue> args = {gameId, range.fromMs(), range.endMs()};
        const size_t days = static_cast<size_t>(range.toDay - range.fromDay + 1);
        // Turns a day number from SQL into an index of the per-day vectors. There is no bounds
        // check; the queries' limits on the time column are what keep the index inside.
        auto slot = [&](const json& d) { return static_cast<size_t>(Int(d) - range.fromDay); };

        json dayNames = json::array();
        for (int64_t d = range.fromDay; d <= range.toDay; ++d) dayNames.push_back(DayText(d));

        // Filled with zeros because GROUP BY returns no row for a day on which nothing happened.
        std::vector<int64_t> installs(days, 0), active(days, 0), sessions(days, 0);
        std::vector<double> meanLen(days, 0), medianLen(days, 0);
        int64_t installsTotal = 0;
        for (const auto& row : run("SELECT created_ms / 86400000 AS d, COUNT(*) AS n FROM players "
                                   "WHERE game_id = ?1 AND created_ms >= ?2 AND created_ms < ?3 "
                                   "GROUP BY created_ms / 86400000",
                                   args)) {
            installs[slot(row["d"])] = Int(row["n"]);
            installsTotal += Int(row["n"]);
        }
        // UNION, unlike UNION ALL, removes duplicates, so a player with many entries on one day
        // appears once for that day. The text serves two queries: a player active on three days
        // adds one to each of three days, but only one to the distinct count.
        const char* activity =
            "SELECT player_id, received_ms / 86400000 AS d FROM session_entries "
            "  WHERE game_id = ?1 AND received_ms >= ?2 AND received_ms < ?3 "
            "UNION SELECT player_id, received_ms / 86400000 AS d FROM progress "
            "  WHERE game_id = ?1 AND received_ms >= ?2 AND received_ms < ?3 "
            "UNION SELECT player_id, received_ms / 86400000 AS d FROM legacy_sessions "
            "  WHERE game_id = ?1 AND received_ms >= ?2 AND received_ms < ?3";
        for (const auto& row : run(std::string("SELECT d, COUNT(*) AS n FROM (") + activity + ") a GROUP BY d", args))
            active[slot(row["d"])] = Int(row["n"]);
        int64_t distinctActive = 0;
        for (const auto& row : run(std::string("SELECT COUNT(DISTINCT player_id) AS n FROM (") + activity + ") a", args))
            distinctActive = Int(row["n"]);

        int64_t sessionsTotal = 0, secondsTotal = 0;
        // Lengths as a histogram per day (whole seconds: few distinct values), medians from it.
        std::map<int64_t, std::map<int64_t, int64_t>> lengths;   // day slot -> length -> sessions
        // Kept beside the per-day histograms because the median of the whole range cannot be
        // worked out from the daily medians.
        std::map<int64_t, int64_t> allLengths;
        // One row of (day, length, sessions) into the per-day and overall histograms and the totals.
        auto addSessions = [&](const json& row) {
            const int64_t n = Int(row["n"]), len = Int(row["len"]);
            // Added rather than assigned, since the same day and length can come from several
            // player parts and from the legacy table. A row of length 120 with n = 3 adds 3
            // sessions and 360 seconds.
            lengths[static_cast<int64_t>(slot(row["d"]))][len] += n;
            allLengths[len] += n;
            sessionsTotal += n;
            secondsTotal += n * len;
        };
        for (int64_t part = 0; part < kSessionParts; ++part) {
            std::vector<SqlValue> sessionArgs = args;
            // Appended in the order kSessionsCte expects after the three range arguments: ?4 the
            // gap, ?5 the number of parts, ?6 this part.
            sessionArgs.insert(sessionArgs.end(), {kSessionGapMs, kSessionParts, part});
            for (const auto& row : run(std::string(kSessionsCte) + "SELECT d, len, COUNT(*) AS n FROM t GROUP BY d, len",
                                       sessionArgs)) {
                addSessions(row);
            }
        }
        // A legacy report is sent when the game goes to the background: one session each.
        for (const auto& row : run("SELECT received_ms / 86400000 AS d, duration AS len, COUNT(*) AS n FROM legacy_sessions "
                                   "WHERE game_id = ?1 AND received_ms >= ?2 AND received_ms < ?3 "
                                   "GROUP BY received_ms / 86400000, duration",
                                   args)) {
            addSessions(row);
        }
        // Only days with sessions have a histogram here; the others keep the zeros they began
        // with.
        for (const auto& [i, hist] : lengths) {
            int64_t count = 0, total = 0;
            for (const auto& [len, n] : hist) { count += n; total += n * len; }
            sessions[static_cast<size_t>(i)] = count;
            meanLen[static_cast<size_t>(i)] = count ? static_cast<double>(total) / static_cast<double>(count) : 0;
            medianLen[static_cast<size_t>(i)] = Median(hist);
        }

        // Impressions: the entries' records by format (read and summed in parts at once: the
        // texts are most of the page's work), then the legacy per-format counters.
        std::map<std::string, std::pair<int64_t, double>> formats;
        // The split by player is the same as for the sessions, but the query takes no gap, so the
        // number of parts is ?4 and the part ?5. Each row falls into one part, so adding the
        // partial sums gives the whole.
        for (int64_t part = 0; part < kSessionParts; ++part) {
            json partial = run.Map("SELECT impression_data FROM session_entries WHERE game_id = ?1 AND received_ms >= ?2 "
                                   "AND received_ms < ?3 AND impression_data <> '{}' AND player_id % ?4 = ?5",
                                   {gameId, range.fromMs(), range.endMs(), kSessionParts, part}, ImpressionsByFormat);
            // Skips the null of the launching pass and the empty array that follows a failure.
            if (!partial.is_object()) continue;
            for (const auto& [format, f] : partial.items()) {
                formats[format].first += Int(f[0]);
                formats[format].second += Num(f[1]);
            }
        }
        // Without a GROUP BY this gives one row even if the range has no legacy sessions, with
        // NULL sums that Int reads as 0.
        for (const auto& row : run("SELECT CAST(SUM(rewarded_watched) AS BIGINT) AS rewarded, "
                                   "CAST(SUM(interstitial_watched) AS BIGINT) AS interstitial, "
                                   "CAST(SUM(banner_watched) AS BIGINT) AS banner FROM legacy_sessions "
                                   "WHERE game_id = ?1 AND received_ms >= ?2 AND received_ms < ?3",
                                   args)) {
            // The test keeps a zero counter from adding an empty format to the answer. These
            // counters carry no revenue, so only the count grows, and it joins that of any entry
            // format with the same name.
            if (Int(row["rewarded"])) formats["RewardedVideo"].first += Int(row["rewarded"]);
            if (Int(row["interstitial"])) formats["Interstitial"].first += Int(row["interstitial"]);
            if (Int(row["banner"])) formats["Banner"].first += Int(row["banner"]);
        }
        json impressions = json::array();
        for (const auto& [format, f] : formats)
            impressions.push_back({{"format", format}, {"impressions", f.first}, {"revenue", f.second}});

        std::map<std::string, std::pair<int64_t, double>> currencies;
        // Grouped by price as well, so the amount is computed here from each price and its count,
        // whatever type the engine returns the price as. A price of 5 paid 3 times adds 3 payments
        // and an amount of 15; different currencies are kept apart.
        for (const auto& row : run("SELECT currency, price, COUNT(*) AS n FROM payments "
                                   "WHERE game_id = ?1 AND received_ms >= ?2 AND received_ms < ?3 GROUP BY currency, price",
                                   args)) {
            std::string currency = row["currency"].is_string() ? row["currency"].get<std::string>() : "";
            if (currency.empty()) currency = "(none)";
            auto& c = currencies[currency];
            c.first += Int(row["n"]);
            c.second += Num(row["price"]) * static_cast<double>(Int(row["n"]));
        }
        json payments = json::array();
        for (const auto& [currency, c] : currencies)
            payments.push_back({{"currency", currency}, {"count", c.first}, {"amount", c.second}});

        // The average is taken over the days of the range, idle ones included: 10, 0 and 20 active
        // players over three days average 10. The divisor is at least 1 as long as the range does
        // not end before it starts, which ParseDayRange makes sure of.
        double activeSum = 0;
        for (auto a : active) activeSum += static_cast<double>(a);
        json value = {
            {"gameId", gameId},
            {"from", DayText(range.fromDay)},
            {"to", DayText(range.toDay)},
            {"days", dayNames},
            {"installs", {{"total", installsTotal}, {"byDay", installs}}},
            {"dailyActive", {{"average", activeSum / static_cast<double>(days)}, {"distinct", distinctActive}, {"byDay", active}}},
            {"sessions", {{"total", sessionsTotal}, {"byDay", sessions}}},
            {"sessionLength",
             {{"meanSeconds", sessionsTotal ? static_cast<double>(secondsTotal) / static_cast<double>(sessionsTotal) : 0.0},
              {"medianSeconds", Median(allLengths)},
              {"meanByDay", meanLen},
              {"medianByDay", medianLen}}},
            {"adImpressions", impressions},
            {"payments", payments},
        };
        return value;
    });
}

// Builds the steps from one query and their median times from a second, then joins the two by step
// name.
StoreResult<json> LevelsQuery(Store& store, int64_t gameId, const DayRange& range) {
    return Parallel(store, [&](Runner& run) -> json {
        const std::vector<SqlValue> args = {gameId, range.fromMs(), range.endMs()};
        std::map<std::string, json> steps;
        // Rows are weighted by step_count. One row with count 3 and another status, and one with
        // count 1 and status 1, make 4 attempts, 1 win and a win rate of 0.25.
        for (const auto& row : run("SELECT step_name, COUNT(DISTINCT player_id) AS players, "
                                   "CAST(SUM(step_count) AS BIGINT) AS attempts, "
                                   "CAST(SUM(CASE WHEN status = 1 THEN step_count ELSE 0 END) AS BIGINT) AS wins "
                                   "FROM progress WHERE game_id = ?1 AND received_ms >= ?2 AND received_ms < ?3 "
                                   "GROUP BY step_name",
                                   args)) {
            const int64_t attempts = Int(row["attempts"]), wins = Int(row["wins"]);
            steps[row["step_name"].get<std::string>()] = {
                {"step", row["step_name"]},
                {"players", Int(row["players"])},
                {"attempts", attempts},
                {"wins", wins},
                {"winRate", attempts ? static_cast<double>(wins) / static_cast<double>(attempts) : 0.0},
                {"medianSeconds", 0.0}};
        }
        // A merged record holds several attempts: its mean attempt stands for each of them. The
        // median comes from a histogram of (duration, count) pairs, which are few.
        std::map<std::string, std::map<double, int64_t>> durations;
        // The step_count > 0 condition protects the division below. Different pairs can give the
        // same mean, 60 / 2 and 30 / 1 for instance, so their counts are added under one key.
        for (const auto& row : run("SELECT step_name, step_duration, step_count, COUNT(*) AS n FROM progress "
                                   "WHERE game_id = ?1 AND received_ms >= ?2 AND received_ms < ?3 AND step_count > 0 "
                                   "GROUP BY step_name, step_duration, step_count",
                                   args))
            durations[row["step_name"].get<std::string>()][Num(row["step_duration"]) / Num(row["step_count"])] +=
                Int(row["n"]);
        for (auto& [name, hist] : durations) {
            // A step whose rows all have a count of 0 has no histogram and keeps the median 0.0.
            // The two queries run separately, so a step may also turn up only in the second; it is
            // then left out.
            auto it = steps.find(name);
            if (it != steps.end()) it->second["medianSeconds"] = Median(hist);
        }
        std::vector<std::string> names;
        for (const auto& [name, s] : steps) names.push_back(name);
        // The map holds the names in text order, where "L100" comes before "L20"; StepLess puts
        // them in playing order by number.
        std::sort(names.begin(), names.end(), StepLess);
        json levels = json::array();
        for (const auto& n : names) levels.push_back(steps[n]);
        return json{{"gameId", gameId}, {"from", DayText(range.fromDay)}, {"to", DayText(range.toDay)},
                              {"levels", levels}};
    });
}

// Shows for each install day how many players were active again 1, 3 and 7 days later. `today` is
// a day number like those in the range and decides which of these figures can exist yet.
StoreResult<json> RetentionQuery(Store& store, int64_t gameId, const DayRange& range, int64_t today) {
    return Parallel(store, [&](Runner& run) -> json {
        // Activity up to a week past the last cohort day.
        const std::vector<SqlValue> args = {gameId, range.fromMs(), range.endMs(), range.endMs() + 7 * kDayMs};
        // Cohort sizes, then each active (player, day) looked up to its player's install day: one
        // key lookup per activity row, never a join of two unindexed sets. The CROSS JOIN keeps
        // that order on SQLite, whose planner (3.51, without statistics) would otherwise take the
        // cohort's players first and run the activity query once for each of them (minutes);
        // PostgreSQL reads it as the inner join it is.
        std::map<int64_t, int64_t> sizes;
        std::map<std::pair<int64_t, int64_t>, int64_t> back;   // (install day, days later) -> players
        for (const auto& row : run("SELECT created_ms / 86400000 AS cd, COUNT(*) AS n FROM players "
                                   "WHERE game_id = ?1 AND created_ms >= ?2 AND created_ms < ?3 GROUP BY created_ms / 86400000",
                                   {gameId, range.fromMs(), range.endMs()}))
            sizes[Int(row["cd"])] = Int(row["n"]);
        // ?3 ends the install days while ?4 ends the activity a week later, so that the last
        // cohort can still reach its day 7. UNION leaves one row per player and day, which is why
        // COUNT(*) counts players here.
        for (const auto& row : run(
                 "WITH a AS (SELECT player_id, received_ms / 86400000 AS d FROM session_entries "
                 "  WHERE game_id = ?1 AND received_ms >= ?2 AND received_ms < ?4 "
                 "  UNION SELECT player_id, received_ms / 86400000 AS d FROM progress "
                 "  WHERE game_id = ?1 AND received_ms >= ?2 AND received_ms < ?4) "
                 "SELECT p.created_ms / 86400000 AS cd, a.d - p.created_ms / 86400000 AS n, COUNT(*) AS players "
                 "FROM a CROSS JOIN players p "
                 "WHERE p.game_id = ?1 AND p.player_id = a.player_id "
                 "AND p.created_ms >= ?2 AND p.created_ms < ?3 AND a.d - p.created_ms / 86400000 IN (1, 3, 7) "
                 "GROUP BY p.created_ms / 86400000, a.d - p.created_ms / 86400000",
                 args))
            back[{Int(row["cd"]), Int(row["n"])}] = Int(row["players"]);
        json cohorts = json::array();
        // Driven by the cohort sizes, so a day without installs has no entry, and an install day
        // found only by the activity query is not shown.
        for (const auto& [cd, players] : sizes) {
            json cohort = {{"day", DayText(cd)}, {"players", players}};
            for (int n : {1, 3, 7}) {
                const std::string key = "d" + std::to_string(n);
                // The query returns no row when nobody came back on that day, so a missing pair
                // means 0 players.
                auto it = back.find({cd, n});
                const int64_t returned = it == back.end() ? 0 : it->second;
                // A day still to come is null and not a rate of 0, which would look like lost
                // players. For a cohort of day 100 and today 103, d1 and d3 have figures and d7 is
                // null; the current day counts as reached although it is not over.
                if (cd + n > today) cohort[key] = nullptr;
                else cohort[key] = {{"players", returned},
                                    {"rate", players ? static_cast<double>(returned) / static_cast<double>(players) : 0.0}};
            }
            cohorts.push_back(cohort);
        }
        return json{{"gameId", gameId}, {"from", DayText(range.fromDay)}, {"to", DayText(range.toDay)},
                              {"cohorts", cohorts}};
    });
}

// Each query fills its own fields of a shared table of groups, so a group appears as soon as one
// of them mentions it. A player assigned to several tests is counted in each of those groups.
StoreResult<json> AbTestsQuery(Store& store, int64_t gameId, const DayRange& range) {
    return Parallel(store, [&](Runner& run) -> json {
        const std::vector<SqlValue> args = {gameId, range.fromMs(), range.endMs()};
        std::map<std::pair<int64_t, int64_t>, json> groups;
        // Finds the group of a row, or creates it with zeros so that the answer has the same
        // fields for each group. The reference stays valid while other groups are added, because
        // std::map does not move its elements.
        auto at = [&](const json& row) -> json& {
            auto key = std::make_pair(Int(row["ab_test_id"]), Int(row["ab_test_group"]));
            auto it = groups.find(key);
            if (it == groups.end())
                it = groups.emplace(key, json{{"abTestId", key.first}, {"group", key.second}, {"players", 0},
                                              {"installs", 0}, {"activePlayers", 0}, {"playSeconds", 0},
                                              {"sessions", 0}, {"meanSessionSeconds", 0.0}, {"attempts", 0},
                                              {"wins", 0}, {"winRate", 0.0}, {"payments", 0}})
                         .first;
            return it->second;
        };
        // Takes no dates: this is the size of the group as assigned, while the figures below cover
        // the range only.
        for (const auto& row : run("SELECT ab_test_id, ab_test_group, COUNT(*) AS n FROM ab_assignments "
                                   "WHERE game_id = ?1 GROUP BY ab_test_id, ab_test_group",
                                   {gameId}))
            at(row)["players"] = Int(row["n"]);
        for (const auto& row : run("SELECT a.ab_test_id, a.ab_test_group, COUNT(*) AS n FROM ab_assignments a "
                                   "JOIN players p ON p.game_id = a.game_id AND p.player_id = a.player_id "
                                   "WHERE a.game_id = ?1 AND p.created_ms >= ?2 AND p.created_ms < ?3 "
                                   "GROUP BY a.ab_test_id, a.ab_test_group",
                                   args))
            at(row)["installs"] = Int(row["n"]);
        // The join gives one row per session entry, hence DISTINCT for the players but a plain sum
        // for the seconds.
        for (const auto& row : run("SELECT a.ab_test_id, a.ab_test_group, COUNT(DISTINCT s.player_id) AS active, "
                                   "CAST(SUM(s.duration) AS BIGINT) AS seconds FROM ab_assignments a "
                                   "JOIN session_entries s ON s.game_id = a.game_id AND s.player_id = a.player_id "
                                   "WHERE a.game_id = ?1 AND s.received_ms >= ?2 AND s.received_ms < ?3 "
                                   "GROUP BY a.ab_test_id, a.ab_test_group",
                                   args)) {
            at(row)["activePlayers"] = Int(row["active"]);
            at(row)["playSeconds"] = Int(row["seconds"]);
        }
        // Sessions and seconds are summed over the parts before dividing, because means cannot be
        // averaged. Two sessions with 60 seconds in one part and one with 90 in another give 150 /
        // 3 = 50, not (30 + 90) / 2 = 60.
        std::map<std::pair<int64_t, int64_t>, std::pair<int64_t, int64_t>> groupSessions;   // -> sessions, seconds
        for (int64_t part = 0; part < kSessionParts; ++part) {
            std::vector<SqlValue> sessionArgs = args;
            sessionArgs.insert(sessionArgs.end(), {kSessionGapMs, kSessionParts, part});
            for (const auto& row : run(std::string(kSessionsCte) +
                                           "SELECT a.ab_test_id, a.ab_test_group, COUNT(*) AS n, "
                                           "CAST(SUM(t.len) AS BIGINT) AS total FROM t "
                                           "JOIN ab_assignments a ON a.game_id = ?1 AND a.player_id = t.player_id "
                                           "GROUP BY a.ab_test_id, a.ab_test_group",
                                       sessionArgs)) {
                auto& gs = groupSessions[{Int(row["ab_test_id"]), Int(row["ab_test_group"])}];
                gs.first += Int(row["n"]);
                gs.second += Int(row["total"]);
            }
        }
        for (const auto& [key, gs] : groupSessions) {
            // Dressed up as a query row so that `at` can be used for it too.
            json& g = at(json{{"ab_test_id", key.first}, {"ab_test_group", key.second}});
            g["sessions"] = gs.first;
            g["meanSessionSeconds"] = gs.first ? static_cast<double>(gs.second) / static_cast<double>(gs.first) : 0.0;
        }
        for (const auto& row : run("SELECT a.ab_test_id, a.ab_test_group, CAST(SUM(p.step_count) AS BIGINT) AS attempts, "
                                   "CAST(SUM(CASE WHEN p.status = 1 THEN p.step_count ELSE 0 END) AS BIGINT) AS wins "
                                   "FROM ab_assignments a JOIN progress p ON p.game_id = a.game_id AND p.player_id = a.player_id "
                                   "WHERE a.game_id = ?1 AND p.received_ms >= ?2 AND p.received_ms < ?3 "
                                   "GROUP BY a.ab_test_id, a.ab_test_group",
                                   args)) {
            json& g = at(row);
            g["attempts"] = Int(row["attempts"]);
            g["wins"] = Int(row["wins"]);
            // Attempts can add up to 0 when the rows have a step_count of 0; the rate is then 0.0
            // instead of a division by zero.
            g["winRate"] = Int(row["attempts"]) ? Num(row["wins"]) / Num(row["attempts"]) : 0.0;
        }
        for (const auto& row : run("SELECT a.ab_test_id, a.ab_test_group, COUNT(*) AS n FROM ab_assignments a "
                                   "JOIN payments p ON p.game_id = a.game_id AND p.player_id = a.player_id "
                                   "WHERE a.game_id = ?1 AND p.received_ms >= ?2 AND p.received_ms < ?3 "
                                   "GROUP BY a.ab_test_id, a.ab_test_group",
                                   args))
            at(row)["payments"] = Int(row["n"]);
        json list = json::array();
        // The map's order carries over, so the list is sorted by test and then by group. The
        // values may be moved out because the map is not used again.
        for (auto& [key, g] : groups) list.push_back(std::move(g));
        return json{{"gameId", gameId}, {"from", DayText(range.fromDay)}, {"to", DayText(range.toDay)},
                              {"groups", list}};
    });
}

// One query, so it runs directly without Parallel. The store does the averaging and sorting, and
// the rows are passed on in its order: most reports first, equal counts by model name, at most 500
// models.
StoreResult<json> DevicesQuery(Store& store, int64_t gameId, const DayRange& range) {
    Runner run{store};
    json devices = json::array();
    // The inner casts make the averages floating point; the outer ones fix the type of the result,
    // since PostgreSQL averages integers as numeric.
    for (const auto& row : run("SELECT device_model, COUNT(*) AS reports, "
                               "CAST(AVG(CAST(quality_setting AS DOUBLE PRECISION)) AS DOUBLE PRECISION) AS quality, "
                               "MIN(quality_setting) AS quality_min, MAX(quality_setting) AS quality_max, "
                               "CAST(AVG(CAST(initial_fps AS DOUBLE PRECISION)) AS DOUBLE PRECISION) AS fps_before, "
                               "CAST(AVG(CAST(final_fps AS DOUBLE PRECISION)) AS DOUBLE PRECISION) AS fps_after "
                               "FROM performance_reports WHERE game_id = ?1 AND received_ms >= ?2 AND received_ms < ?3 "
                               "GROUP BY device_model ORDER BY COUNT(*) DESC, device_model LIMIT 500",
                               {gameId, range.fromMs(), range.endMs()}))
        devices.push_back({{"model", row["device_model"]},
                           {"reports", Int(row["reports"])},
                           {"quality", Num(row["quality"])},
                           {"qualityMin", Int(row["quality_min"])},
                           {"qualityMax", Int(row["quality_max"])},
                           {"fpsBefore", Num(row["fps_before"])},
                           {"fpsAfter", Num(row["fps_after"])}});
    return Done(run, json{{"gameId", gameId}, {"from", DayText(range.fromDay)}, {"to", DayText(range.toDay)},
                          {"devices", devices}});
}

StoreResult<json> PlayerSearch(Store& store, int64_t gameId, const std::string& q) {
    Runner run{store};
    const std::string columns =
        "SELECT player_id, device_id, created_ms, last_seen_ms, device_model, client_version FROM players ";
    json rows = json::array();
    // An empty search lists the 50 players seen last.
    if (q.empty()) {
        rows = run(columns + "WHERE game_id = ?1 ORDER BY last_seen_ms DESC LIMIT 50", {gameId});
    } else {
        // By key only: the player id itself, and the players the device id names.
        std::vector<int64_t> ids;
        char* end = nullptr;
        const long long id = std::strtoll(q.c_str(), &end, 10);
        // The whole text has to be a positive number: "12ab" stops before its end and is not taken
        // as player 12. Text that fails here can still match a device id below.
        if (end && *end == '\0' && id > 0) ids.push_back(id);
        for (const auto& row : run("SELECT player_id FROM devices WHERE game_id = ?1 AND device_id = ?2", {gameId, q}))
            ids.push_back(Int(row["player_id"]));
        // A text of digits can be both a player id and a device id, and may lead to the same
        // player twice; unique removes only neighbours, so the ids are sorted first.
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        for (int64_t playerId : ids)
            for (auto& row : run(columns + "WHERE game_id = ?1 AND player_id = ?2", {gameId, playerId}))
                rows.push_back(std::move(row));
    }
    return Done(run, json{{"gameId", gameId}, {"players", IdsAsText(std::move(rows))}});
}

// Tells two outcomes apart: an Ok status with an empty value means there is no such player, while
// a failed query returns before the status is set.
StoreResult<std::optional<int64_t>> PlayerGame(Store& store, int64_t playerId) {
    StoreResult<std::optional<int64_t>> r;
    auto rows = store.Query("SELECT game_id FROM players WHERE player_id = ?1", {playerId});
    if (!rows.ok()) return r;
    r.status = StoreStatus::Ok;
    if (!rows.value.empty()) r.value = Int(rows.value[0]["game_id"]);
    return r;
}

namespace {
// Every table's rows of the player; `ok` false on a storage failure.
json PlayerRows(Runner& run, int64_t gameId, int64_t playerId) {
    // After a failed query the remaining ones are skipped and their tables are left empty, so
    // callers have to test run.ok before they read anything from the result.
    json tables = json::object();
    for (const auto& t : PlayerTables()) {
        // Sorted here: an ORDER BY on the time column tempts the planner into the game's time index.
        json rows = IdsAsText(run(std::string("SELECT * FROM ") + t.name + " WHERE game_id = ?1 AND player_id = ?2",
                                  {gameId, playerId}));
        const std::string column = t.timeColumn;
        // A stable sort keeps rows of equal time in the order in which the store returned them.
        std::stable_sort(rows.begin(), rows.end(),
                         [&](const json& a, const json& b) { return Int(a[column]) < Int(b[column]); });
        tables[t.name] = std::move(rows);
    }
    return tables;
}

// Reduces the rows to their number per table, so that the audit entry tells how much was exported
// without repeating the player's data.
json RowCounts(const json& tables) {
    json counts = json::object();
    for (const auto& [name, rows] : tables.items()) counts[name] = rows.size();
    return counts;
}
} // namespace

// Merges the player's rows from the various tables into one timeline, each record naming the table
// it came from.
StoreResult<json> PlayerRecords(Store& store, int64_t gameId, int64_t playerId) {
    Runner run{store};
    json tables = PlayerRows(run, gameId, playerId);
    if (!run.ok) return Done(run, nullptr);
    // The storage did answer, so this is an Ok result holding null: the player does not exist in
    // this game. The failure test has to come first, because a failed read leaves this table empty
    // too.
    if (tables["players"].empty()) return Done(run, nullptr);
    json records = json::array();
    for (const auto& t : PlayerTables())
        for (auto& row : tables[t.name]) records.push_back({{"table", t.name}, {"atMs", row[t.timeColumn]}, {"row", row}});
    // Rows of equal time keep the order of PlayerTables(), because the sort is stable and the
    // records were appended table by table.
    std::stable_sort(records.begin(), records.end(),
                     [](const json& a, const json& b) { return Int(a["atMs"]) < Int(b["atMs"]); });
    return Done(run, json{{"gameId", gameId}, {"player", tables["players"][0]}, {"records", records}});
}

StoreResult<json> ExportPlayer(Store& store, int64_t gameId, int64_t playerId, const std::string& actor, int64_t nowMs) {
    Runner run{store};
    json tables = PlayerRows(run, gameId, playerId);
    if (!run.ok) return Done(run, nullptr);
    if (tables["players"].empty()) return Done(run, nullptr);
    // Written before the data is returned, so an export that cannot be recorded is not handed out.
    // Its "before" is null because an export changes nothing.
    auto audit = store.Transaction({AuditStatement(gameId, actor, "export", "player " + std::to_string(playerId),
                                                   nullptr, {{"rows", RowCounts(tables)}}, nowMs)});
    // Not through Done: run.ok knows only of the reads and is still true here, so Done would
    // report success.
    if (!audit.ok()) return {};
    return Done(run, json{{"gameId", gameId}, {"playerId", std::to_string(playerId)}, {"exportedMs", nowMs}, {"tables", tables}});
}

// Counts first, then deletes. The counts serve three ends: they show whether the player exists,
// they go into the audit entry, and they are returned to the caller.
StoreResult<json> DeletePlayer(Store& store, int64_t gameId, int64_t playerId, const std::string& actor, int64_t nowMs) {
    Runner run{store};
    json counts = json::object();
    for (const auto& t : PlayerTables()) {
        auto rows = run(std::string("SELECT COUNT(*) AS n FROM ") + t.name + " WHERE game_id = ?1 AND player_id = ?2",
                        {gameId, playerId});
        // A failed query also counts as 0 here, so run.ok is tested before the zero check below;
        // otherwise a storage failure would pass for an unknown player.
        counts[t.name] = rows.empty() ? 0 : Int(rows[0]["n"]);
    }
    if (!run.ok) return Done(run, nullptr);
    // Relies on PlayerTables() listing "players": a missing count would be null, and get would
    // throw.
    if (counts["players"].get<int64_t>() == 0) return Done(run, nullptr);
    std::vector<Store::Statement> statements;
    for (const auto& t : PlayerTables())
        statements.push_back({std::string("DELETE FROM ") + t.name + " WHERE game_id = ?1 AND player_id = ?2",
                              {gameId, playerId}});
    // Sent in the same Transaction call as the deletes, after them, with the row counts as
    // "before" and 0 rows as "after".
    statements.push_back(AuditStatement(gameId, actor, "delete", "player " + std::to_string(playerId),
                                        {{"rows", counts}}, {{"rows", 0}}, nowMs));
    auto r = store.Transaction(statements);
    if (!r.ok()) return {};
    return Done(run, json{{"gameId", gameId}, {"playerId", std::to_string(playerId)}, {"deletedRows", counts}});
}

StoreResult<json> AuditLog(Store& store, int64_t gameId, int64_t limit) {
    Runner run{store};
    // Newest first; the id settles the order of entries written in the same millisecond, so that
    // it does not vary between calls.
    json rows = run("SELECT id, at_ms, actor, action, target, before_json, after_json FROM console_audit "
                    "WHERE game_id = ?1 ORDER BY at_ms DESC, id DESC LIMIT ?2",
                    {gameId, limit});
    json entries = json::array();
    // The two state columns hold JSON as text and are parsed, so the answer contains nested values
    // instead of quoted strings. They must come back as strings, because get throws on null; text
    // that does not parse does not throw.
    for (const auto& row : rows)
        entries.push_back({{"atMs", row["at_ms"]},
                           {"actor", row["actor"]},
                           {"action", row["action"]},
                           {"target", row["target"]},
                           {"before", json::parse(row["before_json"].get<std::string>(), nullptr, false)},
                           {"after", json::parse(row["after_json"].get<std::string>(), nullptr, false)}});
    return Done(run, json{{"gameId", gameId}, {"entries", entries}});
}

} // namespace GmService
