// The handshake against the programmable loopback server: exact form, answer handling, failures
// and the 10-second retry, the host's offline start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GmTestSupport.h"
#include "gm/ZalGmHelper.h"
#include "gm/remote_settings/RemoteVariable.h"
#include "gm/remote_settings/ZalRemoteSettingsProvider.h"
#include "platform/time/Time.h"
#include "support/TestHttpServer.h"

using namespace ZaltroGM;
using Engine::Testing::TestHttpServer;
using Engine::Testing::TestReply;
using GmTest::OkBody;
using Status = ZalGm::InitializationStatus;

namespace {

// Every test gets its own loopback server as a fixture member, so it stays up for the whole test
// body and its replies and recorded requests do not carry over between tests.
class HandshakeTest : public GmTest::GmFixture {
protected:
    void SetUp() override { StartApp(); }
    TestHttpServer server;
};

std::vector<std::string> Names(const Engine::Testing::RecordedRequest& r) { return r.FieldNames(); }

} // namespace

TEST_F(HandshakeTest, SendsTheHandshakeFieldsInOrderAndTakesTheAnswer) {
    // The offset makes the clock difference positive and large enough to stand out from the time
    // the test itself takes.
    int64_t serverMs = Engine::Time::UtcNowMs() - 60'000; // the server's clock is a minute behind
    // The two settings values are JSON texts inside the JSON answer, hence the doubled escapes.
    // The player id is 2^53 + 1, the first whole number a double cannot hold, so a detour through
    // floating point would change it to 9007199254740992.
    server.SetReply("/initialize",
                    {.body = "{\"ServerReturnCode\":\"0\",\"playerId\":9007199254740993,\"abTestId\":3,\"abTestGroup\":1,"
                             "\"gameSettings\":\"{\\\"minClientVersion\\\":0.5,\\\"trackProgress\\\":true,\\\"appStoreId\\\":\\\"id77\\\"}\","
                             "\"serverTime\":" + std::to_string(serverMs) + ",\"settings\":\"{\\\"a\\\":5}\"}"});
    std::vector<std::string> order;
    Status statusInHandler = Status::NotStarted;
    bool initializedInHandler = false;
    // These actions are registered before the host exists, so they are queued and must run in the
    // order they were added. The client takes both forms, with and without the answer and
    // settings.
    ZalGm::DoAfterInitialized([&] { order.push_back("first"); });
    ZalGm::DoAfterInitialized([&](const Engine::Json& p, const ZalGmGameSettings& g) {
        order.push_back("second:" + std::to_string(p["abTestId"].get<int>()) + ":" + g.AppStoreId());
        // Status and flag are sampled inside the event because they disagree there: the client
        // already counts as initialized while its status still says Initializing.
        statusInHandler = ZalGm::Status();
        initializedInHandler = ZalGm::IsInitialized();
        // Inside the handshake's own event a new deferred action runs at once.
        ZalGm::DoAfterInitialized([&] { order.push_back("nested"); });
    });

    CreateHost(server.baseUrl());
    // Waits for the host, not just the client, so the remote settings have finished their own
    // delayed initialization too.
    ASSERT_TRUE(RunUntil([] { return ZalGmControllerBase::IsInitialized(); }, 5));

    // Stops the test before the first recorded request is taken from a list that might be empty.
    ASSERT_EQ(server.RequestCount("/initialize"), 1u);
    auto req = server.Requests("/initialize")[0];
    // The order is part of the expected form, not only the set of names. No advertiserId appears,
    // because no advertising id is stored.
    EXPECT_EQ(Names(req), (std::vector<std::string>{"clientApiVersion", "secretKey", "gameId", "platform", "environment",
                                                    "deviceId", "userAge", "lang", "deviceModel", "deviceOs",
                                                    "clientVersion", "refSource", "adjustId"}));
    EXPECT_EQ(req.Field("clientApiVersion"), "1.2");
    EXPECT_EQ(req.Field("secretKey"), "test-secret");
    EXPECT_EQ(req.Field("gameId"), "1001");
    EXPECT_EQ(req.Field("platform"), "0");
    EXPECT_EQ(req.Field("environment"), "3");
    EXPECT_EQ(req.Field("deviceId"), Engine::Application::deviceUniqueIdentifier());
    EXPECT_EQ(req.Field("userAge"), "0");
    EXPECT_EQ(req.Field("lang"), Engine::Application::systemLanguage());
    EXPECT_EQ(req.Field("deviceModel"), Engine::Application::deviceModel());
    EXPECT_EQ(req.Field("deviceOs"), Engine::Application::operatingSystem());
    // The version is sent as a number, so trailing zeros are lost; the version test at the end has
    // more cases.
    EXPECT_EQ(req.Field("clientVersion"), "1");
    EXPECT_EQ(req.Field("refSource"), "NotIntegrated");
    EXPECT_EQ(req.Field("adjustId"), "NotIntegrated");
    EXPECT_EQ(req.Header("Content-Type"), "application/x-www-form-urlencoded");
    // The form goes out in one piece with a plain length: no waiting for a 100 Continue answer and
    // no chunked body.
    EXPECT_FALSE(req.HasHeader("Expect"));
    EXPECT_FALSE(req.HasHeader("Transfer-Encoding"));

    EXPECT_EQ(ZalGm::PlayerId, 9007199254740993LL); // read as a 64-bit integer, not a double
    EXPECT_EQ(ZalGm::Status(), Status::Initialized);
    EXPECT_EQ(ZalGm::Config()->AbTestId, 3);
    EXPECT_EQ(ZalGm::Config()->AbTestGroup, 1);
    EXPECT_FLOAT_EQ(ZalGm::GameSettings->MinClientVersion(), 0.5f);
    EXPECT_TRUE(ZalGm::GameSettings->TrackProgress());
    EXPECT_EQ(ZalGm::GameSettings->AppStoreId(), "id77");
    EXPECT_EQ(ZalGm::ServerTime().ToUnixTimeMilliseconds(), serverMs);
    // The difference is client minus server, so a server that is a minute behind gives plus 60
    // seconds. ServerTimeNow subtracts it from the client's clock.
    EXPECT_NEAR(ZalGm::ServerClientTimeDiff().TotalSeconds(), 60.0, 1.0);
    EXPECT_NEAR(ZalGm::ServerTimeNow().ToUnixTimeMilliseconds(), Engine::Time::UtcNowMs() - 60'000, 1000);
    EXPECT_TRUE(ZalGm::RemoteSettings().IsRemoteSettingsReceived());
    EXPECT_EQ(ZalGm::RemoteSettings().GetInt("a"), 5);
    // The settings text is stored exactly as received, which is what an offline start later reads
    // back.
    EXPECT_EQ(Engine::PlayerPrefs::GetString("settings"), "{\"a\":5}");

    EXPECT_EQ(order, (std::vector<std::string>{"first", "second:3:id77", "nested"}));
    EXPECT_TRUE(initializedInHandler);
    // The status moves to Initialized only after the handlers have run, so a handler must use
    // IsInitialized, not the status, to learn that the handshake succeeded.
    EXPECT_EQ(statusInHandler, Status::Initializing);
    int ran = 0;
    ZalGm::DoAfterInitialized([&] { ++ran; }); // after success: synchronous
    EXPECT_EQ(ran, 1);
    // A further second of frames shows that none of the queued actions runs twice.
    world->RunFor(1);
    EXPECT_EQ(order.size(), 3u);
    EXPECT_EQ(LogCount("Initialization to GM server completed! PlayerId: 9007199254740993"), 1);
    // The secret key never reaches the log.
    for (const auto& line : logs->Lines()) EXPECT_EQ(line.text.find("test-secret"), std::string::npos) << line.text;
}

TEST_F(HandshakeTest, AnswerWithoutAbTestIdKeepsTheAssignment) {
    // The group comes without an id. The two are taken together or not at all, so the group of 4
    // is ignored and both stay 0.
    server.SetReply("/initialize", {.body = OkBody(7, ",\"abTestGroup\":4")});
    CreateHost(server.baseUrl());
    ASSERT_TRUE(RunUntil([] { return ZalGm::IsInitialized(); }, 5));
    EXPECT_EQ(ZalGm::Config()->AbTestId, 0);
    EXPECT_EQ(ZalGm::Config()->AbTestGroup, 0);
    // No "settings": the provider still initializes, empty, and the host goes on.
    EXPECT_TRUE(RunUntil([] { return ZalGmControllerBase::IsInitialized(); }, 1));
    EXPECT_FALSE(ZalGm::RemoteSettings().IsRemoteSettingsReceived());
}

TEST_F(HandshakeTest, PlayerIdZeroRaisesInitializedButLeavesTheClientUninitialized) {
    // A player id of 0 is present and the return code is good, so the handshake itself succeeds; a
    // missing id, in contrast, fails it.
    server.SetReply("/initialize", {.body = OkBody(0)});
    int raised = 0;
    ZalGm::Initialized.Subscribe([&](const Engine::Json&, const ZalGmGameSettings&) { ++raised; });
    CreateHost(server.baseUrl());
    // The wait has to look at the status, as IsInitialized stays false for player id 0 and would
    // run into the time limit.
    ASSERT_TRUE(RunUntil([] { return ZalGm::Status() == Status::Initialized; }, 5));
    EXPECT_EQ(raised, 1);
    EXPECT_FALSE(ZalGm::IsInitialized());
    int ran = 0;
    ZalGm::DoAfterInitialized([&] { ++ran; });
    // Eleven seconds go past the 10-second retry delay, so a retry would show up in the request
    // count.
    world->RunFor(11);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(server.RequestCount("/initialize"), 1u); // final: no retry
}

// Every kind of failed answer fails the handshake, puts the host into its offline mode and
// retries 10 s of real time later, with the longer timeout and the retrying status.
struct FailureCase {
    // Also becomes the suffix of the test's name, so it must be unique and use only letters and
    // digits.
    const char* name;
    TestReply reply;
    // Sends the first try to a port that refuses connections. The test moves the address to the
    // real server before the retry.
    bool refused = false;
    // The answer takes longer than either timeout. The test then moves the clock by hand and ends
    // with a second failure instead of a success.
    bool slow = false;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FailureCase; without it a failing case would be printed as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class HandshakeFailureTest : public HandshakeTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(HandshakeFailureTest, FailsAndRetriesTenSecondsLater) {
    const FailureCase& c = GetParam();
    server.SetReply("/initialize", c.reply);
    std::string url = c.refused ? "http://127.0.0.1:" + std::to_string(TestHttpServer::RefusingPort()) : server.baseUrl();
    std::vector<std::pair<Status, double>> statuses;
    // Each change is kept with its real time, so the order of all statuses can be checked at the
    // end.
    ZalGm::StatusChanged.Subscribe([&](Status s) { statuses.emplace_back(s, Engine::Time::realtimeSinceStartupAsDouble()); });
    int deferred = 0;
    // Queued before the first try; it must survive the failure and run only when a retry succeeds.
    ZalGm::DoAfterInitialized([&] { ++deferred; });
    CreateHost(url);

    if (c.slow) {
        // The first try waits 5 s of engine time for its answer, not longer.
        ASSERT_TRUE(RunUntil([&] { return server.RequestCount("/initialize") == 1; }, 2));
        // The clock is read only once the server holds the request, so the 5 seconds below are
        // counted from no earlier than the sending.
        double sent = Engine::Time::realtimeSinceStartupAsDouble();
        // Advance only moves the clock; the client notices in the frame that Step runs. At 4.8
        // seconds it must still wait, and another 0.3 takes it to 5.1, past the limit.
        world->clock().Advance(4.8);
        world->Step();
        EXPECT_EQ(ZalGm::Status(), Status::Initializing);
        world->clock().Advance(0.3);
        world->Step();
        ASSERT_EQ(ZalGm::Status(), Status::Failed);
        EXPECT_GE(Engine::Time::realtimeSinceStartupAsDouble() - sent, 5.0);
    }
    // The slow case has already failed by now and passes at once; the others get up to 3 seconds.
    ASSERT_TRUE(RunUntil([] { return ZalGm::Status() == Status::Failed; }, 3)) << c.name;
    double failedAt = Engine::Time::realtimeSinceStartupAsDouble();
    EXPECT_EQ(LogCount("Initialization FAILED!\nresponseCode: "), 1) << c.name;
    EXPECT_FALSE(ZalGm::IsInitialized());
    EXPECT_EQ(deferred, 0);
    // Offline mode: nothing stored, so an empty set, and the host proceeds one fixed step later.
    EXPECT_TRUE(RunUntil([] { return ZalGmControllerBase::IsInitialized(); }, 0.1)) << c.name;
    EXPECT_FALSE(ZalGm::RemoteSettings().IsRemoteSettingsReceived());

    if (!c.slow) {
        // The service comes back: the retry 10 s later succeeds.
        server.SetReply("/initialize", {.body = OkBody(77)});
        // The refused case needs this because its first address has no server behind it. That its
        // retry succeeds shows the address is read anew for each try.
        ZalGm::ZalGmTrackerUrl = server.baseUrl();
    }
    // Stops shortly before the 10 seconds are up to show that the retry does not come early.
    world->RunFor(9.9);
    EXPECT_EQ(ZalGm::Status(), Status::Failed) << c.name;
    ASSERT_TRUE(RunUntil([] { return ZalGm::Status() == Status::RetryingToSolveConnectionProblems; }, 1)) << c.name;
    double retriedAt = Engine::Time::realtimeSinceStartupAsDouble();
    EXPECT_NEAR(retriedAt - failedAt, 10.0, 0.1) << c.name;
    // A retry passes through Initializing before it reaches the retrying status, which makes four
    // changes so far: two for the first try and two for the second.
    ASSERT_EQ(statuses.size(), 4u);
    EXPECT_EQ(statuses[0].first, Status::Initializing);
    EXPECT_EQ(statuses[1].first, Status::Failed);
    EXPECT_EQ(statuses[2].first, Status::Initializing);
    EXPECT_EQ(statuses[3].first, Status::RetryingToSolveConnectionProblems);

    if (c.slow) {
        // After a failure the timeout is 10 s: still waiting at 9.8 s, failed after 10 s.
        world->clock().Advance(9.7);
        world->Step();
        EXPECT_EQ(ZalGm::Status(), Status::RetryingToSolveConnectionProblems);
        world->clock().Advance(0.4);
        world->Step();
        EXPECT_EQ(ZalGm::Status(), Status::Failed);
        EXPECT_EQ(server.RequestCount("/initialize"), 2u);
        // The server still answers too late here, so there is no successful retry for the checks
        // below.
        return;
    }
    ASSERT_TRUE(RunUntil([] { return ZalGm::IsInitialized(); }, 2)) << c.name;
    EXPECT_EQ(ZalGm::PlayerId, 77);
    EXPECT_EQ(ZalGm::Status(), Status::Initialized);
    EXPECT_EQ(deferred, 1); // queued through the failure, run once after the successful retry
}

// Each row breaks one thing. http500 carries a good body, so the status alone must fail it;
// missingPlayerId has a good code but no id. The two trailing flags are refused and slow, in that
// order. The lambda names each test after its row.
INSTANTIATE_TEST_SUITE_P(
    Answers, HandshakeFailureTest,
    ::testing::Values(FailureCase{"http500", {.status = 500, .body = OkBody()}},
                      FailureCase{"notJson", {.body = "<html>busy</html>"}},
                      FailureCase{"code5", {.body = "{\"ServerReturnCode\":5,\"playerId\":3,\"gameSettings\":\"{}\"}"}},
                      FailureCase{"missingPlayerId", {.body = "{\"ServerReturnCode\":0,\"gameSettings\":\"{}\"}"}},
                      FailureCase{"refused", {}, true},
                      FailureCase{"slow", {.body = OkBody(), .delaySeconds = 30}, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HandshakeTest, GameIdZeroNeverStarts) {
    // The second argument is the game id, which replaces the valid one the other tests use.
    CreateHost(server.baseUrl(), 0);
    // Twelve seconds outlast the retry delay, so a start that was only postponed would be seen.
    // The count below has no path and covers requests of any kind.
    world->RunFor(12);
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_EQ(ZalGm::Status(), Status::NotStarted);
    EXPECT_EQ(LogCount("Please change default gameId to a valid value!"), 1);
}

TEST_F(HandshakeTest, OfflineStartUsesStoredSettingsThenGoesOnlineWhenConnected) {
    // This is the key under which an earlier successful handshake leaves its settings text.
    Engine::PlayerPrefs::SetString("settings", "{\"remoteNumber\":7,\"flag\":\"true\"}");
    Engine::Application::SetReachabilityOverride(Engine::NetworkReachability::NotReachable);
    // The server is ready with a newer value from the start, so only the missing connection keeps
    // the 9 from arriving.
    server.SetReply("/initialize", {.body = OkBody(5, ",\"settings\":\"{\\\"remoteNumber\\\":9}\"")});
    // Both variables are made before the host, so their defaults of 1 and false must give way to
    // the stored 7 and true.
    RemoteSettings::RemoteInt number("remoteNumber", 1);
    RemoteSettings::RemoteBool flag("flag", false);
    int hostInitialized = 0;
    ZalGmControllerBase::DoAfterInitialized([&] { ++hostInitialized; });

    CreateHost(server.baseUrl());
    world->Step();
    EXPECT_EQ(ZalGm::Status(), Status::WaitingToConnectInternet);
    EXPECT_EQ(static_cast<int>(number), 7);
    EXPECT_TRUE(flag);
    // The host's own initialization does not wait for the client: the game can go on with stored
    // settings while the handshake is still to come.
    ASSERT_TRUE(RunUntil([&] { return hostInitialized == 1; }, 0.1));
    EXPECT_FALSE(ZalGm::IsInitialized());
    EXPECT_EQ(LogCount("Zaltro GM is not initialized yet!"), 1); // the update check in offline mode
    world->RunFor(3);
    // While offline the client waits instead of trying and failing, so the server sees nothing.
    EXPECT_EQ(server.RequestCount(), 0u);

    // The connection returns: the watcher notices within a second and the handshake runs.
    Engine::Application::SetReachabilityOverride(Engine::NetworkReachability::ReachableViaCarrierDataNetwork);
    ASSERT_TRUE(RunUntil([] { return ZalGm::IsInitialized(); }, 2));
    EXPECT_EQ(static_cast<int>(number), 9);
    // The online answer replaces the stored text as a whole, so the next offline start begins with
    // 9.
    EXPECT_EQ(Engine::PlayerPrefs::GetString("settings"), "{\"remoteNumber\":9}");
    world->RunFor(1);
    // The late handshake must not initialize the host a second time, or the game's start-up
    // actions would run twice.
    EXPECT_EQ(hostInitialized, 1);
    EXPECT_EQ(LogCount("Zaltro GM is not initialized yet!"), 1); // not repeated
}

TEST_F(HandshakeTest, UpdateCheckComparesTheServersMinimumVersion) {
    struct Case { const char* settings; bool required; };
    // The texts are escaped already because they are placed inside a JSON string below. The
    // application's version is 1: a minimum of 2.5 is above it, 0 is not, and an absent one
    // demands nothing.
    for (Case c : {Case{"{\\\"minClientVersion\\\":2.5}", true}, Case{"{\\\"minClientVersion\\\":0}", false},
                   Case{"{}", false}}) {
        // Each case needs an app that has not yet shaken hands. The subscription below captures a
        // counter that lives for one round only, so it must not be carried into the next.
        StartApp();
        server.SetReply("/initialize", {.body = "{\"ServerReturnCode\":0,\"playerId\":8,\"gameSettings\":\"" +
                                                std::string(c.settings) + "\"}"});
        int raised = 0;
        ZalGmControllerBase::UpdateRequired.Subscribe([&] { ++raised; });
        CreateHost(server.baseUrl());
        ASSERT_TRUE(RunUntil([] { return ZalGmControllerBase::IsInitialized(); }, 5));
        // One more frame after the host is ready, so that the update check has run before its
        // result is read.
        world->Step();
        EXPECT_EQ(raised, c.required ? 1 : 0) << c.settings;
        EXPECT_EQ(LogCount("Min Client Version requirement does NOT satisfied!"), c.required ? 1 : 0) << c.settings;
    }
}

TEST_F(HandshakeTest, AdvertisingIdGoesWithTheHandshakeWhenStored) {
    // This platform answers the all-zero id: it clears a stored id and raises nothing.
    Engine::PlayerPrefs::SetString("gmAdvertisingId", "old-id");
    int received = 0;
    ZalGmConfig::AdvertisingIdReceived.Subscribe([&] { ++received; });
    // The config is made directly, without a host, so the test can feed it an advertising id
    // before the handshake starts.
    auto config = std::make_shared<ZalGmConfig>(1001, "test-secret");
    world->Step();
    EXPECT_TRUE(config->IsAdvertisingIdReceived);
    // The stored id is now empty text rather than absent: the old one was overwritten, not
    // removed.
    EXPECT_EQ(config->AdvertisingId(), std::optional<std::string>(""));
    EXPECT_EQ(received, 0);

    // Plays the platform's callback with a usable id. Unlike the all-zero answer, this one is kept
    // and raises the event.
    config->OnAdvertisingIdReceived("ad-123", true, "");
    EXPECT_EQ(received, 1);
    server.SetReply("/initialize", {.body = OkBody()});
    ZalGm client(ZalGmGameSettings{});
    // Without a host nobody else sets the server's address, so it has to be in place before
    // Initialize.
    ZalGm::ZalGmTrackerUrl = server.baseUrl();
    ZalGm::Initialize(config);
    ASSERT_TRUE(RunUntil([] { return ZalGm::IsInitialized(); }, 5));
    auto req = server.Requests("/initialize").at(0);
    auto names = Names(req);
    // The usual 13 fields plus one. The new field sits at index 11, after clientVersion and before
    // refSource, so the order of the others is unchanged.
    ASSERT_EQ(names.size(), 14u);
    EXPECT_EQ(names[11], "advertiserId");
    EXPECT_EQ(names[12], "refSource");
    EXPECT_EQ(req.Field("advertiserId"), "ad-123");
    // The id counts as delivered once the handshake that carried it succeeds, and this is stored
    // as 1 so that it holds for later sessions.
    EXPECT_TRUE(config->IsAdvertisingIdUpdated());
    EXPECT_EQ(Engine::PlayerPrefs::GetInt("gmAdvertisingIdUpdated"), 1);
    // A second Initialize after success is refused.
    ZalGm::Initialize(config);
    EXPECT_EQ(LogCount("Already initialized!"), 1);
}

TEST_F(HandshakeTest, OnTheIPhonePlatformTheHandshakeWaitsForTheAdvertisingId) {
    // The override must precede the host, which picks its platform-dependent path when it starts.
    Engine::Application::SetPlatformOverride(Engine::RuntimePlatform::IPhonePlayer);
    server.SetReply("/initialize", {.body = OkBody()});
    CreateHost(server.baseUrl());
    world->Step();
    ASSERT_NE(ZalGm::Config(), nullptr);
    ASSERT_TRUE(RunUntil([] { return ZalGm::IsInitialized(); }, 5));
    // By the time the handshake is through, the id's answer must have come in; a client that did
    // not wait could succeed with this flag still false.
    EXPECT_TRUE(ZalGm::Config()->IsAdvertisingIdReceived);
    EXPECT_EQ(server.Requests("/initialize").at(0).Field("platform"), "1");
}

TEST_F(HandshakeTest, ClientVersionIsTheApplicationVersionAsANumber) {
    struct Case { const char* version; const char* sent; };
    // The version text is read as one decimal number, so 1.10 equals 1.1 and ranks below 1.5. A
    // text with two dots is not a number and is sent as 0.
    for (Case c : {Case{"2.0", "2"}, Case{"1.5", "1.5"}, Case{"1.10", "1.1"}, Case{"1.2.3", "0"}}) {
        StartApp();
        Engine::Application::SetVersion(c.version);
        // The server outlives the restarted app, so the requests of the round before are removed;
        // otherwise index 0 would still be the first case's request.
        server.ClearRequests();
        server.SetReply("/initialize", {.body = OkBody()});
        CreateHost(server.baseUrl());
        ASSERT_TRUE(RunUntil([] { return ZalGm::IsInitialized(); }, 5)) << c.version;
        EXPECT_EQ(server.Requests("/initialize").at(0).Field("clientVersion"), c.sent) << c.version;
    }
}
