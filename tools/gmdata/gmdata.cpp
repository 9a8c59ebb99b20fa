// gmdata: fills a GM service database with a generated, realistic history of one game, through the
// store interface (so it works on SQLite and PostgreSQL alike), for the console's benchmark and
// for trying the console on a large database.
//
//   gmdata --db SPEC [--game 1001] [--players 100000] [--days 60] [--seed 1] [--quiet]
//
// The history ends today (UTC). Players install over the period with growing numbers per day; each
// comes back on later days with a falling chance (about 28 % on day 1, 10 % by day 7); a day
// has one to three sessions whose length is log-normal around 2 minutes, reported as 30-second
// session entries; a session plays levels one after the other (about a minute each, harder and
// longer as the level rises; a won level advances), so 100 000 players give about a million
// progress records. Ads, payments (about 2 % of players), A/B groups (test 1, two groups), one
// performance report per player (40 device models) and some push tokens and advertiser ids
// complete it. The same seed gives the same database.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Store.h"

using namespace GmService;

namespace {

// Milliseconds in a day. Dividing an epoch time by it gives the UTC day number, and multiplying a
// day number by it gives that day's midnight.
constexpr int64_t kDay = 86'400'000;

// Collects rows of one table and writes them as multi-row INSERTs, many per transaction.
class Writer {
public:
    // Keeps a reference to the store, which must outlive the writer. Table and column names go
    // into the SQL text unchanged, while row values are bound as parameters.
    Writer(Store& store, std::string table, std::vector<std::string> columns)
        : _store(store), _table(std::move(table)), _columns(std::move(columns)) {}

    // The row needs exactly one value per column, in the constructor's column order, because
    // values are kept in one flat list and matched to placeholders by position alone. False comes
    // back only when this row completed a batch and writing that batch failed.
    bool Add(std::vector<SqlValue> row) {
        for (auto& v : row) _values.push_back(std::move(v));
        if (++_rows == kRowsPerStatement) Seal();
        if (_statements.size() >= kStatementsPerTransaction) return Flush();
        return true;
    }
    // Also writes a partly filled statement, so it must be called once after the last Add; no
    // destructor does it. With nothing waiting it succeeds without opening a transaction.
    bool Flush() {
        Seal();
        if (_statements.empty()) return true;
        auto r = _store.Transaction(_statements);
        // The batch is dropped whether or not it was written, so a failed one is not retried by a
        // later Flush. Callers have to stop on false.
        _statements.clear();
        if (!r.ok()) {
            std::cerr << "gmdata: writing " << _table << " failed\n";
            return false;
        }
        return true;
    }
    // Counts rows as they are sealed into statements, not as they are committed. Up to 99 added
    // rows can be absent until Flush, and queued statements are already included.
    int64_t written() const { return _total; }

private:
    // With the 16 columns of players, the widest table here, 100 rows make 1,600 bound parameters.
    // Databases limit parameters per statement, so check the widest table before raising this.
    static constexpr int kRowsPerStatement = 100;
    // 200 statements of 100 rows put up to 20,000 rows in one transaction, which spares a costly
    // commit per statement.
    static constexpr size_t kStatementsPerTransaction = 200;

    // Turns the collected rows into one INSERT and queues it; nothing reaches the store until
    // Flush.
    void Seal() {
        if (_rows == 0) return;
        std::string sql = "INSERT INTO " + _table + "(";
        for (size_t i = 0; i < _columns.size(); ++i) sql += (i ? ", " : "") + _columns[i];
        sql += ") VALUES ";
        // Numbering runs on across rows to match the flat value list: with four columns, the first
        // row takes ?1 to ?4 and the second ?5 to ?8.
        int n = 1;
        for (int r = 0; r < _rows; ++r) {
            sql += r ? ", (" : "(";
            for (size_t c = 0; c < _columns.size(); ++c) sql += (c ? ", ?" : "?") + std::to_string(n++);
            sql += ")";
        }
        _statements.push_back({std::move(sql), std::move(_values)});
        // A moved-from vector has no guaranteed content, so it is reset before the next row is
        // added.
        _values = {};
        _total += _rows;
        _rows = 0;
    }

    Store& _store;
    std::string _table;
    std::vector<std::string> _columns;
    std::vector<SqlValue> _values;
    int _rows = 0;
    int64_t _total = 0;
    std::vector<Store::Statement> _statements;
};

// Returns the exit code for bad arguments, so callers can return it directly; the help option
// ignores it and exits with 0.
int Usage(const std::string& why) {
    std::cerr << "gmdata: " << why << "\n"
              << "usage: gmdata --db SPEC [--game ID] [--players N] [--days N] [--seed N] [--quiet]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string db;
    int64_t gameId = 1001, players = 100'000, days = 60;
    uint64_t seed = 1;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Reads the option's value and moves i past it. The whole text must be a number above
        // zero: "12x" fails because parsing stops at the x, and an empty text fails because it
        // gives 0.
        auto number = [&](int64_t& out) {
            if (i + 1 >= argc) return false;
            char* end = nullptr;
            out = std::strtoll(argv[++i], &end, 10);
            return *end == '\0' && out > 0;
        };
        int64_t n = 0;
        if (a == "--db" && i + 1 < argc) db = argv[++i];
        else if (a == "--game") { if (!number(gameId)) return Usage("--game needs a positive number"); }
        else if (a == "--players") { if (!number(players)) return Usage("--players needs a positive number"); }
        else if (a == "--days") { if (!number(days) || days > 365) return Usage("--days needs 1-365"); }
        else if (a == "--seed") { if (!number(n)) return Usage("--seed needs a positive number"); seed = static_cast<uint64_t>(n); }
        else if (a == "--quiet") quiet = true;
        else if (a == "--help" || a == "-h") { Usage("fills a GM database with a generated history"); return 0; }
        else return Usage("unknown option " + a);
    }
    if (db.empty()) return Usage("--db is required");
    std::string error;
    auto store = OpenStore(db, {}, error);
    if (!store) { std::cerr << "gmdata: " << error << "\n"; return 1; }

    const auto started = std::chrono::steady_clock::now();
    // Read once, so every row is compared with the same moment. The wall clock dates the history,
    // while the steady clock above only measures the run.
    const int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch()).count();
    // The + 1 makes today part of the period: with 60 days it starts 59 days ago.
    const int64_t firstDay = nowMs / kDay - days + 1;
    // Every random choice draws from this one generator, so adding, removing or reordering a draw
    // changes all the data generated after it.
    std::mt19937_64 rng(seed);
    auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    auto chance = [&](double p) { return uniform(0, 1) < p; };
    auto pick = [&](int n) { return static_cast<int>(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
    // The median is exp(log 2) = 2 minutes. The long right tail lifts the mean to about 2.75.
    std::lognormal_distribution<double> sessionMinutes(std::log(2.0), 0.8);

    // For each writer, this column order must match the order of values in its Add call further
    // down.
    Writer wPlayers(*store, "players", {"player_id", "game_id", "device_id", "created_ms", "last_seen_ms", "init_count",
                                        "platform", "environment", "user_age", "lang", "device_model", "device_os",
                                        "client_version", "advertiser_id", "ref_source", "adjust_id"});
    Writer wDevices(*store, "devices", {"game_id", "device_id", "player_id", "created_ms"});
    Writer wAb(*store, "ab_assignments", {"game_id", "player_id", "ab_test_id", "ab_test_group", "assigned_ms"});
    Writer wProgress(*store, "progress", {"game_id", "player_id", "step_name", "step_count", "step_duration", "status",
                                          "received_ms"});
    Writer wEntries(*store, "session_entries", {"game_id", "entry_key", "player_id", "duration", "impression_data",
                                                "received_ms", "confirmed_ms"});
    Writer wPayments(*store, "payments", {"game_id", "player_id", "is_subscription", "receipt", "price", "currency",
                                          "user_initiated", "received_ms"});
    Writer wPerf(*store, "performance_reports", {"game_id", "device_model", "device_os", "quality_setting", "initial_fps",
                                                 "final_fps", "received_ms"});
    Writer wPush(*store, "push_tokens", {"game_id", "player_id", "push_token", "received_ms"});
    Writer wAdIds(*store, "advertiser_ids", {"game_id", "player_id", "advertiser_id", "received_ms"});

    std::vector<std::string> models;
    for (const char* brand : {"Pixel ", "Galaxy A", "Galaxy S", "Redmi Note ", "iPhone", "Moto G", "OnePlus ", "Xperia "})
        for (int v = 1; v <= 5; ++v) models.push_back(std::string(brand) + std::to_string(v * 2 + 3));
    const char* langs[] = {"en", "de", "tr", "es", "fr", "pt", "ja"};
    const char* currencies[] = {"USD", "EUR", "GBP", "TRY"};
    const char* prices[] = {"0.99", "1.99", "4.99", "9.99"};

    // Players per install day grow linearly from 1x to 3x over the period.
    std::vector<double> weights(static_cast<size_t>(days));
    // Only the ratios matter, as the distribution normalises them. Over 60 days the weights run
    // from 1.0 to about 2.97.
    for (int64_t d = 0; d < days; ++d) weights[static_cast<size_t>(d)] = 1.0 + 2.0 * static_cast<double>(d) / static_cast<double>(days);
    std::discrete_distribution<int64_t> installDay(weights.begin(), weights.end());

    bool ok = true;
    // Each pass generates one player's whole history; a failed write ends the loop.
    for (int64_t p = 0; p < players && ok; ++p) {
        // Spread over the id space like the service's random ids: an odd multiplier is a bijection.
        const int64_t playerId = static_cast<int64_t>((static_cast<uint64_t>(p + 1) * 0x9E3779B97F4A7C15ull) &
                                                      ((uint64_t{1} << 62) - 1));
        const int64_t day0 = firstDay + installDay(rng);
        // Today's installs happen before now, never later in the day.
        const int64_t dayLength = std::max<int64_t>(std::min(kDay - 3'600'000, nowMs - day0 * kDay - 60'000), 1);
        // For past days the install falls in the first 23 hours. In a run at 10:00 UTC, today's
        // installs end at 09:59.
        const int64_t created = day0 * kDay + static_cast<int64_t>(uniform(0, 1) * static_cast<double>(dayLength));
        const std::string device = "gen-" + std::to_string(seed) + "-" + std::to_string(p);
        const std::string& model = models[static_cast<size_t>(pick(static_cast<int>(models.size())))];
        const double skill = uniform(0.6, 1.15);
        // Level carries over between sessions and days, so a returning player resumes where the
        // last session stopped.
        int level = 1, inits = 0;
        int64_t lastSeen = created;
        bool paid = chance(0.02);
        // Days the player comes back on.
        std::vector<int64_t> activeDays{day0};
        for (int64_t d = day0 + 1; d <= firstDay + days - 1; ++d) {
            const double since = static_cast<double>(d - day0);
            // Each day is drawn independently: 0.03 + 0.30 * exp(-0.2) is about 0.28 on day 1, and
            // far from the install it levels off at 3 %.
            if (chance(0.03 + 0.30 * std::exp(-since / 5.0))) activeDays.push_back(d);
        }
        int64_t entrySeconds = 0;
        for (int64_t d : activeDays) {
            const int sessions = 1 + (chance(0.35) ? 1 : 0) + (chance(0.15) ? 1 : 0);
            // The first session starts at the install itself; on later days the start lies between
            // 06:00 and 21:36 UTC.
            int64_t t = d == day0 ? created : d * kDay + static_cast<int64_t>(uniform(0.25, 0.9) * kDay);
            for (int s = 0; s < sessions && t < nowMs; ++s) {
                ++inits;
                // Clamped to between 18 seconds and 40 minutes, so the tail cannot produce endless
                // sessions.
                const double lengthS = std::min(40.0, std::max(0.3, sessionMinutes(rng))) * 60.0;
                // Levels played in this session.
                double played = 0;
                // A level starts only with more than 20 seconds left, but may run past the
                // session's end. An 18-second session therefore has no progress records.
                while (played < lengthS - 20) {
                    const double duration = std::max(15.0, (45.0 + 4.0 * level) * uniform(0.7, 1.4));
                    // At skill 1 the chance is 0.885 on level 1 and 0.57 on level 10, and reaches
                    // the 0.15 floor at level 22. The floor keeps weak players from being stuck
                    // for good.
                    const bool won = chance(std::clamp((0.92 - 0.035 * level) * skill, 0.15, 0.97));
                    char name[16];
                    std::snprintf(name, sizeof name, "L%03d", level);
                    const int64_t at = t + static_cast<int64_t>((played + duration) * 1000);
                    if (at >= nowMs) break;
                    ok = ok && wProgress.Add({gameId, playerId, std::string(name), int64_t{1}, std::round(duration),
                                              int64_t{won ? 1 : 0}, at});
                    played += duration;
                    // Raised after the record is added, which must name the level just played; a
                    // lost level is played again.
                    if (won) ++level;
                }
                // 30-second entries; an interstitial about every third entry, a rewarded video now and then.
                for (double covered = 0; covered < lengthS; covered += 30) {
                    // An entry is stamped at the end of its slice: a 75-second session gives
                    // entries at 30, 60 and 75 seconds, the last lasting 15.
                    const int64_t at = t + static_cast<int64_t>(std::min(lengthS, covered + 30) * 1000);
                    if (at >= nowMs) break;
                    const int64_t seconds = static_cast<int64_t>(std::min(30.0, lengthS - covered) + 0.5);
                    std::string impressions = "{}";
                    if (chance(0.3)) {
                        const bool rewarded = chance(0.25);
                        char buf[160];
                        std::snprintf(buf, sizeof buf,
                                      "{\"impressionDataList\":[{\"n\":\"%s\",\"f\":\"%s\",\"c\":1,\"r\":%.4f}]}",
                                      chance(0.6) ? "AdNetA" : "AdNetB", rewarded ? "RewardedVideo" : "Interstitial",
                                      rewarded ? uniform(0.01, 0.03) : uniform(0.002, 0.012));
                        impressions = buf;
                    }
                    // The key's seconds must rise strictly per player. When a short last slice
                    // ends in the same second as the one before, the previous value plus one is
                    // used, so keys stay distinct.
                    entrySeconds = std::max(entrySeconds + 1, at / 1000);
                    ok = ok && wEntries.Add({gameId, std::to_string(playerId) + "_" + std::to_string(entrySeconds),
                                             playerId, std::max<int64_t>(seconds, 1), impressions, at, at + 200});
                }
                lastSeen = std::max(lastSeen, t + static_cast<int64_t>(lengthS * 1000));
                if (paid && chance(0.3))
                    ok = ok && wPayments.Add({gameId, playerId, int64_t{0}, "receipt-" + std::to_string(playerId) + "-" +
                                                  std::to_string(t), std::string(prices[pick(4)]),
                                              std::string(currencies[pick(4)]), int64_t{1}, t + 60'000});
                // The next session starts one to six hours after this one ends, so a day's
                // sessions never overlap.
                t += static_cast<int64_t>(lengthS * 1000) + static_cast<int64_t>(uniform(1, 6) * 3'600'000);
            }
        }
        // Added after the sessions because last_seen_ms and init_count are known only now. Writers
        // flush independently, so a player's progress rows may be committed before this row.
        ok = ok && wPlayers.Add({playerId, gameId, device, created, lastSeen, int64_t{std::max(inits, 1)},
                                 int64_t{chance(0.55) ? 1 : 2}, int64_t{0}, int64_t{16 + pick(40)},
                                 std::string(langs[pick(7)]), model, std::string(chance(0.5) ? "Android 14" : "iOS 17.5"),
                                 std::string(chance(0.8) ? "1.2" : "1.1"), nullptr, nullptr, nullptr});
        ok = ok && wDevices.Add({gameId, device, playerId, created});
        ok = ok && wAb.Add({gameId, playerId, int64_t{1}, int64_t{pick(2)}, created});
        const int quality = 3 + pick(8);
        const int64_t fpsBefore = 20 + pick(35);
        // The final rate is 5 to 19 above the initial one, capped at 60: 50 + 15 is stored as 60.
        ok = ok && wPerf.Add({gameId, model, std::string("Android 14"), int64_t{quality}, fpsBefore,
                              std::min<int64_t>(60, fpsBefore + 5 + pick(15)), created + 90'000});
        if (chance(0.3))
            ok = ok && wPush.Add({gameId, playerId, "push-" + std::to_string(playerId), created + 5'000});
        if (chance(0.5))
            ok = ok && wAdIds.Add({gameId, playerId, "adid-" + std::to_string(playerId), created + 2'000});
        if (!quiet && p % 10000 == 9999)
            std::fprintf(stderr, "gmdata: %lld players, %lld progress records\n", static_cast<long long>(p + 1),
                         static_cast<long long>(wProgress.written()));
    }
    // Writes what each table still holds, which may be thousands of rows; the first failure skips
    // the remaining writers.
    for (Writer* w : {&wPlayers, &wDevices, &wAb, &wProgress, &wEntries, &wPayments, &wPerf, &wPush, &wAdIds}) ok = ok && w->Flush();
    if (!ok) return 1;
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!quiet)
        std::printf("gmdata: %s: %lld players, %lld progress records, %lld session entries, %lld payments in %.1f s\n",
                    store->Engine().c_str(), static_cast<long long>(wPlayers.written()),
                    static_cast<long long>(wProgress.written()), static_cast<long long>(wEntries.written()),
                    static_cast<long long>(wPayments.written()), secs);
    return 0;
}
