#pragma once
// Opens a fresh store of either engine for a test: SQLite in a scratch directory, PostgreSQL as a
// new database on the test cluster (scripts/pg-cluster, started by the CTest fixture; its
// connection string is in the file named by GM_TEST_PG_URL_FILE).
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "Store.h"

namespace GmService::Testing {

struct TestDb {
    std::string engine;        // "sqlite" or "postgresql"
    std::string spec;          // what OpenStore takes
    std::filesystem::path dir; // scratch directory (SQLite file, logs)
    std::string pgName;        // the PostgreSQL database, dropped on destruction
    TestDb() = default;
    TestDb(const TestDb&) = delete;
    TestDb& operator=(const TestDb&) = delete;
    ~TestDb();
};

// A fresh, empty database of `engine`. Fails the calling test (and answers nothing) when the
// PostgreSQL cluster is not there: these tests never skip.
std::unique_ptr<TestDb> MakeTestDb(const std::string& engine);
// The cluster's base connection string (database "postgres"), or "" with a test failure.
std::string TestClusterUrl();
// Runs one SQL text (several statements allowed) on the cluster's database `db` via libpq.
bool PgAdmin(const std::string& db, const std::string& sql, std::string* error = nullptr);

std::unique_ptr<Store> OpenOrFail(const TestDb& db, const StoreOptions& options = {});

// Waits (on the real clock: other processes and a real database are involved) until `done()`
// holds or `seconds` have passed; answers `done()`.
template <class Done>
bool WaitUntil(Done done, int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    return done();
}

// A handshake's device details as an Android phone sends them.
inline PlayerInfo Device(const std::string& id, const std::string& model = "Pixel 7") {
    PlayerInfo p;
    p.deviceId = id;
    p.platform = 2;
    p.lang = "en";
    p.deviceModel = model;
    p.deviceOs = "Android 14";
    p.clientVersion = "1.5";
    return p;
}

// A cluster of the test's own, for tests that stop and start their database (scripts/pg-cluster);
// stopped and removed when the test ends, however it ends.
class PrivateCluster {
public:
    PrivateCluster();
    ~PrivateCluster();
    PrivateCluster(const PrivateCluster&) = delete;
    PrivateCluster& operator=(const PrivateCluster&) = delete;
    // Starts (the first time: creates) the cluster; false with a test failure.
    bool Start();
    // Stops the server and keeps its data for the next Start.
    bool Stop();
    const std::string& url() const { return _url; }   // its database "postgres"

private:
    bool Run(const std::vector<std::string>& args, std::string* output = nullptr);
    std::filesystem::path _dir;
    std::string _url;
};

} // namespace GmService::Testing
