#pragma once
// Set-up shared by the GM reporting tests: the reference GM service in-process (a fresh database
// per test, kept across app restarts within the test), the programmable fault server, hosts with
// chosen game settings.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "GmTestSupport.h"
#include "support/GmServiceFixture.h"
#include "support/TestHttpServer.h"

namespace GmReportingTest {

// The service's game 1001 with progress tracking on and no A/B test; `gameSettings` replaces its
// settings object.
inline Engine::Testing::GmConfigBuilder ServiceConfig(const nlohmann::json& gameSettings = {{"trackProgress", true}}) {
    return Engine::Testing::GmConfigBuilder().GameSettings(gameSettings).NoAbTests();
}

// A successful handshake answer of the fault server with these game settings (JSON object text).
inline std::string HandshakeBody(int64_t playerId = 42, const std::string& gameSettings = R"({"trackProgress":true})") {
    return nlohmann::json{{"ServerReturnCode", 0}, {"playerId", playerId}, {"gameSettings", gameSettings},
                          {"serverTime", Engine::Time::UtcNowMs()}}
        .dump();
}

class ReportingFixture : public GmTest::GmFixture {
protected:
    ~ReportingFixture() override {
        StopApp();
        gm.Reset();
    }

    // Starts the reference service (same database on every call within a test).
    void StartService(const Engine::Testing::GmConfigBuilder& config = ServiceConfig()) { gm.Start(config); }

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

    Engine::Testing::GmServiceFixture gm;
    Engine::Testing::TestHttpServer fake;
};

} // namespace GmReportingTest
