// The GM stores under concurrent writers: what the service's request threads do (a handshake, a
// progress upload, a payment), on SQLite with group commit (FULL and NORMAL) and PostgreSQL, next
// to the reference the group commit replaces: the same SQLite store committing each request alone.
//   bench_store                         SQLite only
//   GM_BENCH_PG_URL=$(scripts/pg-cluster start /tmp/pg) bench_store    with PostgreSQL too
// Each PostgreSQL run uses a fresh database on that cluster.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Store.h"

using namespace GmService;

namespace {

// The run's SQLite files, removed when the program ends.
struct ScratchDir {
    std::filesystem::path path = std::filesystem::temp_directory_path() / ("gm-store-bench-" + std::to_string(getpid()));
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
} scratch;

std::filesystem::path ScratchDb() {
    static std::atomic<int> n{0};
    std::filesystem::create_directories(scratch.path);
    return scratch.path / ("gm" + std::to_string(n++) + ".sqlite");
}

bool PgAdmin(const std::string& url, const std::string& sql) {
    PGconn* c = PQconnectdb(url.c_str());
    bool ok = PQstatus(c) == CONNECTION_OK;
    if (ok) {
        PGresult* r = PQexec(c, sql.c_str());
        ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
    }
    PQfinish(c);
    return ok;
}

// The store a run shares between its threads.
struct Shared {
    std::unique_ptr<Store> store;
    std::string error;
    std::string pgDb;
    std::filesystem::path sqliteFile;
} g;

enum Engine { kSqliteOnePerCommit, kSqliteFull, kSqliteNormal, kPostgres };

bool OpenShared(Engine e, int threads) {
    StoreOptions o;
    o.poolSize = threads;
    if (e == kPostgres) {
        const char* base = std::getenv("GM_BENCH_PG_URL");
        if (!base) {
            g.error = "set GM_BENCH_PG_URL (scripts/pg-cluster start DIR prints it)";
            return false;
        }
        static int n = 0;
        g.pgDb = "gmbench_" + std::to_string(getpid()) + "_" + std::to_string(n++);
        if (!PgAdmin(base, "CREATE DATABASE " + g.pgDb)) {
            g.error = "cannot create a database on " + std::string(base);
            return false;
        }
        std::string url = base;
        auto slash = url.find("///"), q = url.find('?');
        url = url.substr(0, slash + 3) + g.pgDb + url.substr(q);
        g.store = OpenStore(url, o, g.error);
    } else {
        o.synchronousFull = e != kSqliteNormal;
        if (e == kSqliteOnePerCommit) o.sqliteMaxBatch = 1;
        g.sqliteFile = ScratchDb();
        g.store = OpenStore(g.sqliteFile.string(), o, g.error);
    }
    return g.store != nullptr;
}

void CloseShared() {
    g.store.reset();
    if (!g.sqliteFile.empty())
        for (const char* suffix : {"", "-wal", "-shm", ".lock"}) std::filesystem::remove(g.sqliteFile.string() + suffix);
    g.sqliteFile.clear();
    if (!g.pgDb.empty()) PgAdmin(std::getenv("GM_BENCH_PG_URL"), "DROP DATABASE " + g.pgDb + " WITH (FORCE)");
    g.pgDb.clear();
}

// One request's worth of writes, by kind: 0 handshake (new device), 1 progress of 3 records,
// 2 payment.
bool Request(Store& s, int kind, int thread, int64_t i) {
    int64_t game = 1001, player = 5'000'000'000 + thread;
    switch (kind) {
        case 0: {
            PlayerInfo p;
            p.deviceId = "bench-" + std::to_string(thread) + "-" + std::to_string(i);
            return s.Handshake(game, p, nullptr, i).ok();
        }
        case 1:
            return s.AddProgress(game, player, {{"L001", 1, 12.5, 1}, {"L002", 1, 20.0, 0}, {"L003", 2, 31.0, 1}}, i).ok();
        default:
            return s.AddPayment(game, player, {false, "receipt-" + std::to_string(i), "0.99", "EUR", true}, i).ok();
    }
}

void BM_Store(benchmark::State& state, Engine engine, int kind) {
    if (state.thread_index() == 0 && !OpenShared(engine, state.threads())) state.SkipWithError(g.error.c_str());
    int64_t i = 0;
    for (auto _ : state) {
        if (!g.store) break;
        if (!Request(*g.store, kind, state.thread_index(), i++)) {
            state.SkipWithError("a write failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) CloseShared();
}

void Register() {
    const char* kinds[] = {"handshake", "progress3", "payment"};
    for (int k = 0; k < 3; ++k) {
        auto threads = [](benchmark::internal::Benchmark* b) {
            b->Threads(1)->Threads(8)->Threads(64)->UseRealTime()->MinTime(1.0);
        };
        threads(benchmark::RegisterBenchmark((std::string("ref_sqlite_full_commit_per_request/") + kinds[k]).c_str(),
                                             BM_Store, kSqliteOnePerCommit, k));
        threads(benchmark::RegisterBenchmark((std::string("sqlite_group_full/") + kinds[k]).c_str(), BM_Store,
                                             kSqliteFull, k));
        threads(benchmark::RegisterBenchmark((std::string("sqlite_group_normal/") + kinds[k]).c_str(), BM_Store,
                                             kSqliteNormal, k));
        threads(benchmark::RegisterBenchmark((std::string("postgresql/") + kinds[k]).c_str(), BM_Store, kPostgres, k));
    }
}
const int registered = (Register(), 0);

} // namespace
