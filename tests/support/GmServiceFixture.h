#pragma once
// The reference GM service for tests: a builder of its configuration and the service in-process on
// a free loopback port, on a real database (SQLite unless a test names another store) that outlives
// restarts within a test.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "GmServer.h"

namespace Engine::Testing {

// The service's configuration. By default one game, the one the client tests play: 1001
// "gaterunner" with the secret "test-secret", progress tracking and live tuning off, no
// authorization prompt right after initialization, A/B test 12 assigning group 2. Every call but
// AddGame changes the first game.
class GmConfigBuilder {
public:
    GmConfigBuilder();
    // The configuration the gm-server program ships with.
    static GmConfigBuilder Sample();

    GmConfigBuilder& Secret(const std::string& secretKey);
    GmConfigBuilder& MinClientVersion(double version);
    GmConfigBuilder& GameSettings(const nlohmann::json& object);  // replaces them
    GmConfigBuilder& GameSetting(const std::string& key, const nlohmann::json& value);
    GmConfigBuilder& Settings(const nlohmann::json& object);      // the remote settings; replaces them
    GmConfigBuilder& Setting(const std::string& key, const nlohmann::json& value);
    // The game's only A/B test: `groups` as (group, weight).
    GmConfigBuilder& AbTest(int abTestId, const std::vector<std::pair<int, double>>& groups);
    GmConfigBuilder& NoAbTests();
    // Any other field of the game ("qualitySetting", ...).
    GmConfigBuilder& Field(const std::string& key, const nlohmann::json& value);
    GmConfigBuilder& AddGame(const nlohmann::json& game);

    const nlohmann::json& Json() const { return _json; }

private:
    explicit GmConfigBuilder(nlohmann::json j) : _json(std::move(j)) {}
    nlohmann::json& Game() { return _json["games"][0]; }
    nlohmann::json _json;
};

// The service, started on demand. Its database is the SQLite file `dbFile`, or one in a scratch
// folder of the fixture's own (removed with it), or the store UseDatabase names.
class GmServiceFixture {
public:
    using Adjust = std::function<void(GmService::GmServerOptions&)>;

    explicit GmServiceFixture(std::filesystem::path dbFile = {});
    // From the next Start on: `spec` as GmServerOptions::dbPath takes it (a file, "sqlite:PATH",
    // "postgresql://...").
    void UseDatabase(std::string spec) { _database = std::move(spec); }
    ~GmServiceFixture();
    GmServiceFixture(const GmServiceFixture&) = delete;
    GmServiceFixture& operator=(const GmServiceFixture&) = delete;

    // (Re)starts the service with `config` on the same database; `adjust` sets other options. A
    // configuration the service refuses, or a service that cannot start, fails the test.
    void Start(const GmConfigBuilder& config = {}, const Adjust& adjust = {});
    // Stops and drops the service (Start again reopens the same database).
    void Reset();

    GmService::GmServer* operator->() const { return _server.get(); }

private:
    std::filesystem::path _ownDir;
    std::string _database;
    std::unique_ptr<GmService::GmServer> _server;
};

} // namespace Engine::Testing
