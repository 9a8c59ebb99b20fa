#pragma once
// An "app" on one device: a preference store and a data directory that outlive each run, the GM
// service in-process on loopback, and the SDK call log of every run in the data directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "gm/ZalGm.h"
#include "gm/ZalGmController.h"
#include "platform/app/Application.h"
#include "platform/core/Debug.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/sdk/SdkCallLog.h"
#include "support/GmServiceFixture.h"
#include "support/TestWorld.h"
#include "util/ZalLog.h"

namespace AnalyticsTesting {

class DeviceFixture : public ::testing::Test {
protected:
    DeviceFixture() : deviceDir(Engine::Testing::MakeScratchDir("analytics-device")) {}
    ~DeviceFixture() override {
        StopApp();
        server.Reset();
        std::error_code ec;
        std::filesystem::remove_all(deviceDir, ec);
    }

    void StartServer(const Engine::Testing::GmConfigBuilder& config = {}) { server.Start(config); }

    // A fresh engine run on the same device.
    void StartApp(bool online = true) {
        StopApp();
        world = std::make_unique<Engine::Testing::TestWorld>(0.02);
        Engine::PlayerPrefs::Open(deviceDir);
        Engine::Application::SetPersistentDataPath(deviceDir);
        SetOnline(online);
        logs = std::make_unique<Engine::LogCapture>();
    }
    void StopApp() {
        logs.reset();
        world.reset();
    }
    static void SetOnline(bool online) {
        Engine::Application::SetReachabilityOverride(online ? Engine::NetworkReachability::ReachableViaLocalAreaNetwork
                                                            : Engine::NetworkReachability::NotReachable);
    }

    ZaltroGames::ZalGmController* CreateHost() {
        ZaltroGM::ZalGmHostSettings s;
        s.gameId = 1001;
        s.secretKey = "test-secret";
        s.baseUrl = server->BaseUrl();
        return ZaltroGames::ZalGmController::CreateHost(s);
    }

    // Every call of every run so far, from the log file in the data directory.
    std::vector<Engine::SdkCall> FileCalls() const {
        return Engine::SdkCallLog::ReadFile(deviceDir / Engine::SdkCallLog::FileName);
    }
    // Design-event ids (GameAnalytics) or custom-event names (engine service) in the file, in order.
    std::vector<std::string> DesignEvents() const {
        std::vector<std::string> out;
        for (auto& c : FileCalls())
            if (c.sdk == "GameAnalytics" && c.call == "NewDesignEvent") out.push_back(c.args["eventName"]);
        return out;
    }
    std::vector<std::string> EngineEvents() const {
        std::vector<std::string> out;
        for (auto& c : FileCalls())
            if (c.sdk == "EngineAnalytics") out.push_back(c.args["eventName"]);
        return out;
    }

    ZaltroLog::ZalLog::DebugModeScope debugLog{true};
    std::filesystem::path deviceDir;
    Engine::Testing::GmServiceFixture server{deviceDir / "gm.sqlite"};
    std::unique_ptr<Engine::Testing::TestWorld> world;
    std::unique_ptr<Engine::LogCapture> logs;
};

} // namespace AnalyticsTesting
