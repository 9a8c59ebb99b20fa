#pragma once
// Shared set-up of the GM client tests: an engine world on the manual clock, a preference store
// that can outlive one world (to restart the "app" on the same device), the component log on and
// captured, the network reachable unless a test says otherwise.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gm/ZalGm.h"
#include "gm/ZalGmConfig.h"
#include "gm/ZalGmController.h"
#include "gm/ZalGmControllerBase.h"
#include "platform/app/Application.h"
#include "platform/core/Debug.h"
#include "platform/prefs/PlayerPrefs.h"
#include "support/TestWorld.h"
#include "util/ZalLog.h"

namespace GmTest {

using Engine::Testing::TestWorld;

// A body of a successful handshake answer.
inline std::string OkBody(int64_t playerId = 42, const std::string& extra = "") {
    return "{\"ServerReturnCode\":0,\"playerId\":" + std::to_string(playerId) +
           ",\"gameSettings\":\"{\\\"trackProgress\\\":true}\"" + extra + "}";
}

class GmFixture : public ::testing::Test {
protected:
    GmFixture() : _prefsDir(Engine::Testing::MakeScratchDir("gm-prefs")) {}
    ~GmFixture() override {
        StopApp();
        std::error_code ec;
        std::filesystem::remove_all(_prefsDir, ec);
    }

    // Starts a fresh engine run (an app start) on the same device and preference store.
    void StartApp(double frameDt = 0.02) {
        StopApp();
        world = std::make_unique<TestWorld>(frameDt);
        Engine::PlayerPrefs::Open(_prefsDir);
        Engine::Application::SetReachabilityOverride(Engine::NetworkReachability::ReachableViaLocalAreaNetwork);
        logs = std::make_unique<Engine::LogCapture>();
    }
    void StopApp() {
        logs.reset();
        world.reset();
    }

    ZaltroGames::ZalGmController* CreateHost(const std::string& baseUrl, int32_t gameId = 1001,
                                             const std::string& secretKey = "test-secret") {
        ZaltroGM::ZalGmHostSettings s;
        s.gameId = gameId;
        s.secretKey = secretKey;
        s.baseUrl = baseUrl;
        return ZaltroGames::ZalGmController::CreateHost(s);
    }

    bool RunUntil(const std::function<bool()>& pred, double seconds = 10) { return world->RunUntil(pred, seconds); }
    int LogCount(const std::string& needle) const { return logs ? logs->Count(needle) : 0; }

    ZaltroLog::ZalLog::DebugModeScope debugLog{true};
    std::unique_ptr<TestWorld> world;
    std::unique_ptr<Engine::LogCapture> logs;

private:
    std::filesystem::path _prefsDir;
};

} // namespace GmTest
