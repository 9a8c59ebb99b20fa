// Each console page's API time on a large generated database (tools/gmdata: 100 000 players,
// about a million progress records), through the console's request handler (no network), side by
// side with two references in the same run: the session call (routing and JSON, no query) and one
// indexed COUNT over the players of the game.
//
//   console_bench [--benchmark_filter=...]
// The database is GM_CONSOLE_BENCH_DB (default: console-bench.sqlite beside the program, or a
// postgresql:// URL); a missing SQLite file is generated first with gmdata (about a minute).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

#include "ConsoleQueries.h"
#include "ConsoleServer.h"
#include "GmConfig.h"
#include "LiveSettings.h"
#include "Store.h"

using namespace GmService;

namespace {

// The one set of objects all benchmarks here share. Open() fills it in dependency order: the store
// and config go into the live settings, and the store and live settings go into the console.
struct Fixture {
    std::unique_ptr<Store> store;
    GmConfig config;
    std::unique_ptr<LiveSettings> live;
    std::unique_ptr<ConsoleServer> console;
    // Only the name=value part of the login's Set-Cookie header; Get() sends it back with each
    // request.
    std::string cookie;
    // A row known to exist in game 1001, so that the player page and the device search have
    // something to find.
    int64_t somePlayer = 0;
    std::string someDevice;
};

// The static's initialiser runs once, on the first call, so whichever benchmark runs first does
// the set-up and the others get the same pointer. The object is not deleted and lives until the
// process ends. A database that cannot be generated, opened or used ends the program with status
// 1.
Fixture* Open() {
    static Fixture* fixture = [] {
        auto* f = new Fixture;
        const char* envDb = std::getenv("GM_CONSOLE_BENCH_DB");
        // A variable that is set but empty counts as unset.
        std::string db = envDb && *envDb ? envDb : std::string(GM_CONSOLE_BENCH_DIR) + "/console-bench.sqlite";
        if (db.rfind("postgres", 0) != 0 && !std::filesystem::exists(db)) {
            std::cerr << "console_bench: generating " << db << " with gmdata\n";
            // The quotes keep a path with spaces as one shell argument. std::system waits for the
            // generator, so the file is complete before the store opens it.
            const std::string cmd = std::string("'") + GMDATA_BIN + "' --quiet --db '" + db + "'";
            if (std::system(cmd.c_str()) != 0) { std::cerr << "console_bench: gmdata failed\n"; std::exit(1); }
        }
        std::string error;
        f->store = OpenStore(db, {}, error);
        if (!f->store) { std::cerr << "console_bench: " << error << "\n"; std::exit(1); }
        f->config = *GmConfig::Load(GM_SERVER_SAMPLE_CONFIG, error);
        f->live = std::make_unique<LiveSettings>(*f->store, f->config, [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count();
        });
        if (!f->live->Load(error)) { std::cerr << "console_bench: " << error << "\n"; std::exit(1); }
        ConsoleOptions o;
        // Must stay equal to the token in the login body below, or the login gets no session.
        o.auth.tokens.admin = "bench-admin-token";
        f->console = std::make_unique<ConsoleServer>(o, *f->store, *f->live);
        HttpRequest login{"POST", "/login", "/login", "", {}, "token=bench-admin-token", "127.0.0.1"};
        // Cuts the attributes off: "sid=abc; Path=/" becomes "sid=abc". With no semicolon, find
        // gives npos and the whole value is kept.
        for (auto& [name, value] : f->console->Handle(login).headers)
            if (name == "Set-Cookie") f->cookie = value.substr(0, value.find(';'));
        // Takes the most recently seen player of the game that the benchmarks query.
        auto rows = f->store->Query("SELECT player_id, device_id FROM players WHERE game_id = 1001 "
                                    "ORDER BY last_seen_ms DESC LIMIT 1");
        if (!rows.ok() || rows.value.empty()) { std::cerr << "console_bench: the database has no players\n"; std::exit(1); }
        f->somePlayer = rows.value[0]["player_id"].get<int64_t>();
        f->someDevice = rows.value[0]["device_id"].get<std::string>();
        return f;
    }();
    return fixture;
}

// Times the console's handler for one target. The fixture and the request are made before the
// loop, so neither database generation nor request building is counted.
void Get(benchmark::State& state, const std::string& target) {
    Fixture* f = Open();
    HttpRequest req;
    req.method = "GET";
    req.target = target;
    // "/api/overview?gameId=1001" has its question mark at 13, giving path "/api/overview" and
    // query "gameId=1001". Without one, q is npos and the path is the whole target; the query
    // needs its own case, as npos + 1 wraps to 0 and would copy the whole target into it.
    const size_t q = target.find('?');
    req.path = target.substr(0, q);
    req.query = q == std::string::npos ? "" : target.substr(q + 1);
    req.headers = {{"Cookie", f->cookie}};
    req.remoteAddress = "127.0.0.1";
    size_t bytes = 0;
    for (auto _ : state) {
        HttpResponse r = f->console->Handle(req);
        // An error answer can be much quicker than a real page, so its time must not be reported
        // as the page's. After SkipWithError the loop has to be left by hand.
        if (r.status != 200) {
            state.SkipWithError(("status " + std::to_string(r.status) + ": " + r.body.substr(0, 200)).c_str());
            break;
        }
        bytes = r.body.size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_Reference_Session(benchmark::State& s) { Get(s, "/api/session"); }
// Goes straight to the store, so it has none of the handler's cost.
void BM_Reference_CountPlayers(benchmark::State& s) {
    Fixture* f = Open();
    for (auto _ : s) benchmark::DoNotOptimize(f->store->Query("SELECT COUNT(*) AS n FROM players WHERE game_id = ?1", {int64_t{1001}}));
}
void BM_Overview30Days(benchmark::State& s) { Get(s, "/api/overview?gameId=1001"); }
void BM_Overview7Days(benchmark::State& s) {
    // Whole days since the epoch, by integer division. Both ends count: for day 20000 the range is
    // 19994 to 20000, seven days.
    const int64_t today = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch()).count() / kDayMs;
    Get(s, "/api/overview?gameId=1001&from=" + DayText(today - 6) + "&to=" + DayText(today));
}
void BM_Levels(benchmark::State& s) { Get(s, "/api/levels?gameId=1001"); }
void BM_Retention(benchmark::State& s) { Get(s, "/api/retention?gameId=1001"); }
void BM_AbTests(benchmark::State& s) { Get(s, "/api/abtests?gameId=1001"); }
void BM_Devices(benchmark::State& s) { Get(s, "/api/devices?gameId=1001"); }
// Open() is needed here already, to build the target; the call inside Get() returns the same
// fixture.
void BM_PlayerSearchByDevice(benchmark::State& s) { Get(s, "/api/players?gameId=1001&q=" + Open()->someDevice); }
void BM_PlayerSearchRecent(benchmark::State& s) { Get(s, "/api/players?gameId=1001"); }
void BM_PlayerPage(benchmark::State& s) { Get(s, "/api/players/" + std::to_string(Open()->somePlayer) + "?gameId=1001"); }
void BM_Settings(benchmark::State& s) { Get(s, "/api/games/1001/settings"); }
void BM_Audit(benchmark::State& s) { Get(s, "/api/audit?gameId=1001"); }

} // namespace

BENCHMARK(BM_Reference_Session)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reference_CountPlayers)->Unit(benchmark::kMillisecond);
// Iterations(3) fixes the loop at three calls; where it is absent, the library chooses the count
// itself.
BENCHMARK(BM_Overview30Days)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Overview7Days)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Levels)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Retention)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AbTests)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Devices)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerSearchByDevice)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerSearchRecent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Settings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Audit)->Unit(benchmark::kMillisecond);
