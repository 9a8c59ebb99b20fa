// The GM client against the reference GM service running in-process on a free loopback port.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "GmTestSupport.h"
#include "gm/remote_settings/RemoteVariable.h"
#include "gm/remote_settings/ZalRemoteSettingsProvider.h"
#include "platform/time/Time.h"
#include "support/GmServiceFixture.h"

using namespace ZaltroGM;

namespace {

// Checks the client's handshake from both ends: what ends up in its statics and PlayerPrefs, and
// what the service has recorded. SetUp starts the service before the app, since each test builds
// its host from the service's base URL, and TearDown stops the app first, while the service can
// still answer. The tests then step the world with RunUntil until the client reports a status, and
// only after that read player id, config and settings, which the handshake fills in.
class GmServerTest : public GmTest::GmFixture {
protected:
    void SetUp() override {
        server.Start(Engine::Testing::GmConfigBuilder()
                         .MinClientVersion(0.5)
                         .GameSettings({{"trackProgress", true}, {"liveTuneEnabled", false}, {"appStoreId", "store-77"}})
                         .Setting("remoteNumber", 9)
                         .AbTest(4, {{2, 1}}));
        StartApp();
    }
    void TearDown() override {
        StopApp();
        server.Reset();
    }

    Engine::Testing::GmServiceFixture server;
};

} // namespace

TEST_F(GmServerTest, HandshakeRegistersTheInstallAndInitializesTheHost) {
    // The local default is 1, so the 9 expected below can only have come from the service's
    // remoteNumber.
    RemoteSettings::RemoteInt number("remoteNumber", 1);
    int hostReady = 0;
    // Subscribed before a host exists, so the count of 1 shows the callback waits for the
    // handshake and runs once.
    ZalGmControllerBase::DoAfterInitialized([&] { ++hostReady; });
    auto* host = CreateHost(server->BaseUrl());
    EXPECT_TRUE(host->gameObject()->scene() == world->runtime().persistentScene()); // survives scene loads

    ASSERT_TRUE(RunUntil([] { return ZalGmControllerBase::IsInitialized(); }, 5));
    EXPECT_EQ(hostReady, 1);
    EXPECT_EQ(ZalGm::Status(), ZalGm::InitializationStatus::Initialized);
    EXPECT_NE(ZalGm::PlayerId, 0);
    EXPECT_EQ(ZalGm::PlayerId, server->PlayerIdFor(1001, ZalGm::Config()->DeviceId));
    // Test 4 and group 2 come from AbTest(4, {{2, 1}}) in SetUp.
    EXPECT_EQ(ZalGm::Config()->AbTestId, 4);
    EXPECT_EQ(ZalGm::Config()->AbTestGroup, 2);
    // Server settings merged into the host's.
    EXPECT_FLOAT_EQ(ZalGm::GameSettings->MinClientVersion(), 0.5f);
    EXPECT_TRUE(ZalGm::GameSettings->TrackProgress());
    EXPECT_FALSE(ZalGm::GameSettings->LiveTuneEnabled());
    EXPECT_EQ(ZalGm::GameSettings->AppStoreId(), "store-77");
    EXPECT_NEAR(static_cast<double>(ZalGm::ServerTimeNow().ToUnixTimeMilliseconds()),
                static_cast<double>(Engine::Time::UtcNowMs()), 5000.0);
    // Remote settings installed, remote variables updated, the set kept for offline starts.
    EXPECT_EQ(static_cast<int>(number), 9);
    EXPECT_TRUE(number.IsUpdated());
    EXPECT_FALSE(host->IdfaAuthenticationOnInitialize);
    // Both sides are parsed, so key order and spacing in the stored text do not matter.
    EXPECT_EQ(nlohmann::json::parse(Engine::PlayerPrefs::GetString("settings")),
              nlohmann::json::parse(R"({"remoteNumber": 9, "idfaAuthenticationOnInitialize": false})"));
    EXPECT_EQ(LogCount("Min Client Version requirement does NOT satisfied!"), 0);
}

TEST_F(GmServerTest, SameDeviceKeepsItsPlayerIdAfterARestart) {
    CreateHost(server->BaseUrl());
    ASSERT_TRUE(RunUntil([] { return ZalGm::IsInitialized(); }, 5));
    // Copied out now, because the restart below clears the client's statics.
    int64_t first = ZalGm::PlayerId;
    std::string device = ZalGm::Config()->DeviceId;
    EXPECT_TRUE(ZalGm::Config()->IsFirstSession);
    EXPECT_EQ(Engine::PlayerPrefs::GetString("gmDeviceId"), device);

    StartApp(); // the app restarts on the same device: every static of the client starts over
    EXPECT_EQ(ZalGm::PlayerId, 0);
    EXPECT_EQ(ZalGm::Status(), ZalGm::InitializationStatus::NotStarted);
    EXPECT_EQ(ZalGm::Config(), nullptr);
    EXPECT_EQ(ZalGm::LiveTune, nullptr);
    EXPECT_FALSE(ZalGm::FailedOnce());
    EXPECT_FALSE(ZalGm::Initialized.HasSubscribers());
    EXPECT_FALSE(ZalGm::RemoteSettings().IsRemoteSettingsReceived());
    EXPECT_FALSE(ZalGmControllerBase::IsInitialized());
    EXPECT_EQ(ZalGm::ZalGmTrackerUrl, ZalGm::DefaultTrackerUrl);
    CreateHost(server->BaseUrl());
    ASSERT_TRUE(RunUntil([] { return ZalGm::IsInitialized(); }, 5));
    EXPECT_EQ(ZalGm::PlayerId, first);
    EXPECT_EQ(ZalGm::Config()->DeviceId, device);
    EXPECT_FALSE(ZalGm::Config()->IsFirstSession);
    // One row after two handshakes: the second start found the existing player instead of adding
    // another.
    EXPECT_EQ(server->Count("players"), 1u);
}

TEST_F(GmServerTest, WrongSecretKeyIsRejectedAndRetried) {
    CreateHost(server->BaseUrl(), 1001, "not-the-key");
    ASSERT_TRUE(RunUntil([] { return ZalGm::Status() == ZalGm::InitializationStatus::Failed; }, 5));
    // A refused handshake must leave nothing behind, not even a player row.
    EXPECT_EQ(server->TotalRows(), 0u);
    EXPECT_EQ(LogCount("Initialization FAILED!\nresponseCode: 403"), 1);
    world->RunFor(10.5);
    // The shorter text matches both failures, so 2 means one retry within the 10.5 s.
    EXPECT_EQ(LogCount("Initialization FAILED!"), 2);
}
