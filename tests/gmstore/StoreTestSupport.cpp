/*
 * Creates the databases that the store tests run on and removes them again. MakeTestDb prepares a
 * scratch SQLite path or a new database on the shared cluster, and the TestDb destructor undoes
 * either one. PgAdmin carries out the CREATE and DROP over libpq, and OpenOrFail turns a TestDb
 * into a Store. PrivateCluster instead drives the cluster script for a server that one test may
 * stop and start.
 */
#include "StoreTestSupport.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>

#include "support/ProcessRun.h"
#include "support/TestWorld.h"

namespace GmService::Testing {

std::string TestClusterUrl() {
    const char* file = std::getenv("GM_TEST_PG_URL_FILE");
    if (!file) {
        ADD_FAILURE() << "GM_TEST_PG_URL_FILE is not set: run the PostgreSQL tests through ctest (fixture gm_pg)";
        return "";
    }
    std::ifstream in(file);
    std::string url;
    std::getline(in, url);
    if (url.empty()) ADD_FAILURE() << "no PostgreSQL test cluster: " << file << " is missing (scripts/pg-cluster start)";
    return url;
}

namespace {
// "postgresql:///postgres?host=…" → the same cluster, database `db`.
std::string WithDatabase(const std::string& url, const std::string& db) {
    auto slash = url.find("///");
    auto q = url.find('?');
    if (slash == std::string::npos || q == std::string::npos) return url;
    return url.substr(0, slash + 3) + db + url.substr(q);
}
} // namespace

bool PgAdmin(const std::string& db, const std::string& sql, std::string* error) {
    std::string url = TestClusterUrl();
    if (url.empty()) return false;
    PGconn* c = PQconnectdb(WithDatabase(url, db).c_str());
    bool ok = PQstatus(c) == CONNECTION_OK;
    if (ok) {
        PGresult* r = PQexec(c, sql.c_str());
        ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        PQclear(r);
    }
    // Copied before PQfinish, which frees the connection and its message.
    if (!ok && error) *error = PQerrorMessage(c);
    PQfinish(c);
    return ok;
}

TestDb::~TestDb() {
    // Sent from "postgres", since a database cannot be dropped from inside itself; FORCE ends
    // sessions still connected, which would otherwise make the drop fail.
    if (!pgName.empty()) PgAdmin("postgres", "DROP DATABASE IF EXISTS " + pgName + " WITH (FORCE)");
    if (!dir.empty()) std::filesystem::remove_all(dir);
}

std::unique_ptr<TestDb> MakeTestDb(const std::string& engine) {
    auto db = std::make_unique<TestDb>();
    db->engine = engine;
    db->dir = Engine::Testing::MakeScratchDir("gmstore");
    if (engine == "sqlite") {
        db->spec = "sqlite:" + (db->dir / "gm.sqlite").string();
        return db;
    }
    std::string url = TestClusterUrl();
    if (url.empty()) return nullptr;
    static std::atomic<int> counter{0};
    std::random_device rd;
    // The random part keeps test processes apart, the counter the databases within one process.
    db->pgName = "gmtest_" + std::to_string(rd() % 1000000000) + "_" + std::to_string(counter++);
    std::string error;
    if (!PgAdmin("postgres", "CREATE DATABASE " + db->pgName, &error)) {
        ADD_FAILURE() << "cannot create test database: " << error;
        // Nothing was created, so the destructor must have no name to drop.
        db->pgName.clear();
        return nullptr;
    }
    db->spec = WithDatabase(url, db->pgName);
    return db;
}

PrivateCluster::PrivateCluster() : _dir(Engine::Testing::MakeScratchDir("gmstore-cluster")) {}

PrivateCluster::~PrivateCluster() {
    Run({"stop", _dir.string()});
    std::filesystem::remove_all(_dir);
}

bool PrivateCluster::Run(const std::vector<std::string>& args, std::string* output) {
    auto r = Engine::Testing::RunProcess(GM_PG_CLUSTER_SCRIPT, args);
    // `args` must not be empty: its first element names the command in the message.
    EXPECT_EQ(r.exitCode, 0) << "pg-cluster " << args[0] << ": " << r.output;
    if (output) *output = r.output;
    return r.exitCode == 0;
}

bool PrivateCluster::Start() {
    std::string out;
    if (!Run({"start", _dir.string()}, &out)) return false;
    // The script's first output line is taken as the connection string; without a newline it is
    // the whole output.
    _url = out.substr(0, out.find('\n'));
    return true;
}

bool PrivateCluster::Stop() { return Run({"stop", _dir.string(), "--keep"}); }

std::unique_ptr<Store> OpenOrFail(const TestDb& db, const StoreOptions& options) {
    std::string error;
    // A bounded pool, so that tests running side by side on a many-core machine stay within the
    // cluster's connections.
    StoreOptions bounded = options;
    // Only an unset size (0) is replaced; one chosen by the test stands.
    if (bounded.poolSize == 0) bounded.poolSize = 8;
    auto store = OpenStore(db.spec, bounded, error);
    EXPECT_TRUE(store) << error;
    return store;
}

} // namespace GmService::Testing
