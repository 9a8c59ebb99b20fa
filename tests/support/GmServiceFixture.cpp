/*
 * Builds the JSON configuration of a GM service and runs that service in-process on a database
 * path that stays the same across restarts. The builder's setters edit one JSON document and
 * return the builder, so calls chain. Start hands that document to GmConfig::FromJson, which may
 * still refuse it, and then launches a new server.
 */
#include "support/GmServiceFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "support/TestWorld.h"

namespace Engine::Testing {

using nlohmann::json;

namespace {
const json& Object(const json& j, const char* what) {
    if (!j.is_object()) throw std::invalid_argument(std::string(what) + " must be a JSON object: " + j.dump());
    return j;
}
} // namespace

GmConfigBuilder::GmConfigBuilder()
    : _json({{"games",
              {{{"gameId", 1001},
                {"name", "gaterunner"},
                {"secretKey", "test-secret"},
                {"gameSettings", {{"trackProgress", false}, {"liveTuneEnabled", false}}},
                {"settings", {{"idfaAuthenticationOnInitialize", false}}},
                {"abTests", {{{"abTestId", 12}, {"groups", {{{"group", 2}, {"weight", 1}}}}}}}}}}}) {}

GmConfigBuilder GmConfigBuilder::Sample() {
    std::ifstream in(GM_SERVER_SAMPLE_CONFIG);
    // With exceptions off, a file that cannot be opened and one that does not parse both give a
    // discarded value, so one check covers both.
    json j = json::parse(in, nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded()) throw std::runtime_error("cannot read " + std::string(GM_SERVER_SAMPLE_CONFIG));
    return GmConfigBuilder(std::move(j));
}

GmConfigBuilder& GmConfigBuilder::Secret(const std::string& secretKey) { return Field("secretKey", secretKey); }
GmConfigBuilder& GmConfigBuilder::MinClientVersion(double version) { return Field("minClientVersion", version); }
GmConfigBuilder& GmConfigBuilder::GameSettings(const json& object) { return Field("gameSettings", Object(object, "gameSettings")); }
GmConfigBuilder& GmConfigBuilder::Settings(const json& object) { return Field("settings", Object(object, "settings")); }

GmConfigBuilder& GmConfigBuilder::GameSetting(const std::string& key, const json& value) {
    // Adds or overwrites one key and keeps its siblings, whereas GameSettings swaps the whole
    // object.
    Game()["gameSettings"][key] = value;
    return *this;
}

GmConfigBuilder& GmConfigBuilder::Setting(const std::string& key, const json& value) {
    Game()["settings"][key] = value;
    return *this;
}

GmConfigBuilder& GmConfigBuilder::AbTest(int abTestId, const std::vector<std::pair<int, double>>& groups) {
    json g = json::array();
    // Starting from json::array() keeps an empty `groups` as [] rather than null; {{2, 1.0}} gives
    // [{"group":2,"weight":1.0}].
    for (auto [group, weight] : groups) g.push_back({{"group", group}, {"weight", weight}});
    return Field("abTests", json::array({{{"abTestId", abTestId}, {"groups", g}}}));
}

GmConfigBuilder& GmConfigBuilder::NoAbTests() {
    Game().erase("abTests");
    return *this;
}

GmConfigBuilder& GmConfigBuilder::Field(const std::string& key, const json& value) {
    Game()[key] = value;
    return *this;
}

GmConfigBuilder& GmConfigBuilder::AddGame(const json& game) {
    // Appended at the end, so games[0] stays the game the other setters change.
    _json["games"].push_back(Object(game, "a game"));
    return *this;
}

GmServiceFixture::GmServiceFixture(std::filesystem::path dbFile) {
    // _ownDir is set only here, so the destructor never deletes the folder of a file the caller
    // passed.
    if (dbFile.empty()) {
        _ownDir = MakeScratchDir("gm-service");
        dbFile = _ownDir / "gm.sqlite";
    }
    _database = dbFile.string();
}

GmServiceFixture::~GmServiceFixture() {
    // The server goes first, since its database may lie in the folder removed next.
    Reset();
    if (!_ownDir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(_ownDir, ec);
    }
}

void GmServiceFixture::Start(const GmConfigBuilder& config, const Adjust& adjust) {
    Reset();
    std::string error;
    auto cfg = GmService::GmConfig::FromJson(config.Json(), error);
    // A failed ASSERT returns from Start only: the caller runs on, with _server null after the
    // Reset above.
    ASSERT_TRUE(cfg) << error << "\n" << config.Json().dump(1);
    GmService::GmServerOptions options;
    options.config = *cfg;
    options.dbPath = _database;
    // Runs last, so it can override even the config and dbPath set above.
    if (adjust) adjust(options);
    _server = std::make_unique<GmService::GmServer>(std::move(options));
    ASSERT_TRUE(_server->Start(&error)) << error;
}

void GmServiceFixture::Reset() { _server.reset(); }

} // namespace Engine::Testing
