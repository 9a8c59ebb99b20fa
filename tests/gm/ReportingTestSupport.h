#pragma once
// Set-up shared by the GM reporting tests: the reference GM service in-process (a fresh database
// per test, kept across app restarts within the test), the programmable fault server, hosts with
// chosen game settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "GmServer.h"
#include "GmTestSupport.h"
#include "support/TestHttpServer.h"

namespace GmReportingTest {

// The service's game 1001 with progress tracking on; `gameSettings` replaces its settings object.
inline std::string ServiceConfig(const std::string& gameSettings = R"({"trackProgress": true})") {
    return R"({"games": [{"gameId": 1001, "name": "gaterunner", "secretKey": "test-secret",
               "gameSettings": )" + gameSettings + R"(, "settings": {"idfaAuthenticationOnInitialize": false}}]})";
}

// A successful handshake answer of the fault server with these game settings (JSON object text).
inline std::string HandshakeBody(int64_t playerId = 42, const std::string& gameSettings = R"({"trackProgress":true})") {
    return nlohmann::json{{"ServerReturnCode", 0}, {"playerId", playerId}, {"gameSettings", gameSettings},
                          {"serverTime", Engine::Time::UtcNowMs()}}
        .dump();
}

class ReportingFixture : public GmTest::GmFixture {
protected:
    ReportingFixture() : _dbDir(Engine::Testing::MakeScratchDir("gm-db")) {}
    ~ReportingFixture() override {
        StopApp();
        gm.reset();
        std::error_code ec;
        std::filesystem::remove_all(_dbDir, ec);
    }

    // Starts the reference service (same database on every call within a test).
    void StartService(const std::string& config = ServiceConfig()) {
        gm.reset();
        std::string error;
        auto cfg = GmService::GmConfig::FromJson(nlohmann::json::parse(config), error);
        ASSERT_TRUE(cfg) << error;
        GmService::GmServerOptions options;
        options.config = *cfg;
        options.dbPath = (_dbDir / "gm.sqlite").string();
        gm = std::make_unique<GmService::GmServer>(std::move(options));
        ASSERT_TRUE(gm->Start(&error)) << error;
    }

    ZaltroGames::ZalGmController* Host(const std::string& baseUrl, bool persistentProgress = false,
                                       bool legacyMarketing = false) {
        ZaltroGM::ZalGmHostSettings s;
        s.gameId = 1001;
        s.secretKey = "test-secret";
        s.baseUrl = baseUrl;
        s.gameSettings.PersistentProgressEnabled = persistentProgress;
        s.gameSettings.LegacyMarketingEnabled = legacyMarketing;
        return ZaltroGames::ZalGmController::CreateHost(s);
    }

    // Creates the host and runs until the handshake has succeeded.
    void StartOnline(const std::string& baseUrl, bool persistentProgress = false, bool legacyMarketing = false) {
        Host(baseUrl, persistentProgress, legacyMarketing);
        ASSERT_TRUE(RunUntil([] { return ZaltroGM::ZalGm::IsInitialized() && ZaltroGM::ZalGmControllerBase::IsInitialized(); }, 5));
    }

    // The fault server answers the handshake with player 42 and these game settings.
    void FakeHandshake(const std::string& gameSettings = R"({"trackProgress":true})", int64_t playerId = 42) {
        fake.SetReply("/initialize", {.body = HandshakeBody(playerId, gameSettings)});
    }

    size_t FakeCount(const std::string& path) const { return fake.RequestCount(path); }
    bool RunUntilRequests(const std::string& path, size_t n, double seconds = 5) {
        return RunUntil([&] { return fake.RequestCount(path) >= n; }, seconds);
    }

    std::unique_ptr<GmService::GmServer> gm;
    Engine::Testing::TestHttpServer fake;

private:
    std::filesystem::path _dbDir;
};

} // namespace GmReportingTest
