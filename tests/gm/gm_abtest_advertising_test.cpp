// A/B assignment updates (the debug options' "Update AbTest" and its clear) and the advertising-id
// update after the handshake: first session only, retried until it arrives.
#include <gtest/gtest.h>

#include "ReportingTestSupport.h"
#include "gm/ZalGmReporting.h"
#include "platform/prefs/PlayerPrefs.h"

using namespace ZaltroGM;
using Engine::PlayerPrefs;

namespace {

// One group entry only, so every player gets the same assignment, test 4 and group 2, and the
// expected rows are fixed.
const Engine::Testing::GmConfigBuilder AbConfig = GmReportingTest::ServiceConfig().AbTest(4, {{2, 1}});

// Starts the app before each test but neither the service nor the host. Tests do that themselves,
// because replies and settings must be in place before the host sends its handshake.
class AbTestAndAdvertisingTest : public GmReportingTest::ReportingFixture {
protected:
    void SetUp() override { StartApp(); }
    // An ordinary id, unlike the all-zero one that the client holds back.
    static constexpr const char* Id = "6f1c2a9e-1111-4222-8333-944455556666";
};

} // namespace

TEST_F(AbTestAndAdvertisingTest, UpdateAndClearOfTheAssignmentAreStoredByTheService) {
    StartService(AbConfig);
    StartOnline(gm->BaseUrl());
    ASSERT_EQ(ZalGm::Config()->AbTestId, 4);
    std::vector<bool> results;
    auto* config = ZalGm::Config();
    // Sends the assignment from the handshake unchanged; the service should still store it as a
    // change.
    ZalGm::Reporting->UpdateAbTestAttributes(config->AbTestId, config->AbTestGroup, [&](bool ok) { results.push_back(ok); });
    ASSERT_TRUE(RunUntil([&] { return results.size() == 1; }));
    // The pair 0, 0 clears the assignment. It is sent only after the first answer has arrived, so
    // the order of the two rows is certain.
    ZalGm::Reporting->UpdateAbTestAttributes(0, 0, [&](bool ok) { results.push_back(ok); });
    ASSERT_TRUE(RunUntil([&] { return results.size() == 2; }));
    EXPECT_EQ(results, (std::vector<bool>{true, true}));
    auto rows = gm->Rows("ab_changes");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["ab_test_id"], 4);
    EXPECT_EQ(rows[0]["ab_test_group"], 2);
    EXPECT_EQ(rows[1]["ab_test_id"], 0);
    EXPECT_EQ(rows[1]["player_id"], ZalGm::PlayerId);
    // The local assignment stays as the handshake gave it.
    EXPECT_EQ(config->AbTestId, 4);
    EXPECT_EQ(config->AbTestGroup, 2);
}

TEST_F(AbTestAndAdvertisingTest, AFailedAbUpdateIsReportedOnceAndAnEarlyOneNotAtAll) {
    FakeHandshake();
    // Replaces the good reply set just above, so the client stays uninitialized. Host is used
    // instead of StartOnline, which would fail while waiting for the handshake.
    fake.SetReply("/initialize", {.status = 500});
    Host(fake.baseUrl());
    world->RunFor(0.5);
    int calls = 0;
    ZalGm::Reporting->UpdateAbTestAttributes(1, 1, [&](bool) { ++calls; });
    world->RunFor(0.5);
    EXPECT_EQ(LogCount("Zaltro GM is NOT initialized yet!"), 1);
    // An early update is dropped with a log line and its callback is never run, so a caller must
    // not wait for an answer.
    EXPECT_EQ(calls, 0);

    FakeHandshake();
    // The host is not created again: the client repeats the failed handshake by itself and
    // succeeds once the reply is good.
    ASSERT_TRUE(RunUntil([] { return ZalGm::IsInitialized(); }, 15));
    fake.SetReply("/updatePlayerAbTestAttributes", {.status = 503, .body = "{}"});
    // Empty until the callback runs, which keeps a missing answer apart from a reported failure.
    std::optional<bool> result;
    ZalGm::Reporting->UpdateAbTestAttributes(3, 1, [&](bool ok) { result = ok; });
    ASSERT_TRUE(RunUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    EXPECT_EQ(LogCount("AB Test update FAILED!"), 1);
    auto req = fake.Requests("/updatePlayerAbTestAttributes")[0];
    // Comparing vectors checks the order of the fields as well as their names.
    EXPECT_EQ(req.FieldNames(), (std::vector<std::string>{"clientApiVersion", "secretKey", "gameId", "playerId", "abTestId", "abTestGroup"}));
    // 11 s is longer than the 10 s after which a failed advertising id is sent again; an
    // assignment update has no such retry, so the count stays at 1.
    world->RunFor(11);
    EXPECT_EQ(fake.RequestCount("/updatePlayerAbTestAttributes"), 1u);
}

TEST_F(AbTestAndAdvertisingTest, ALateAdvertisingIdIsSentInTheFirstSessionOnly) {
    StartService();
    StartOnline(gm->BaseUrl());
    // Each test has a new preference directory, so its first app start is a first session.
    ASSERT_TRUE(ZalGm::Config()->IsFirstSession);
    ZalGm::Config()->OnAdvertisingIdReceived(Id, true, "");
    ASSERT_TRUE(RunUntil([] { return ZalGm::Config()->IsAdvertisingIdUpdated(); }));
    auto rows = gm->Rows("advertiser_ids");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["advertiser_id"], Id);
    // Once sent, a second arrival in the same session is not sent again.
    ZalGm::Config()->OnAdvertisingIdReceived(Id, true, "");
    world->RunFor(1);
    EXPECT_EQ(LogCount("Advertising Id is ALREADY Sent!"), 1);

    // Second start: the id went with the handshake; a late one is skipped.
    StopApp();
    StartApp();
    // The preference directory and the service's database survive the restart. Only the saved id
    // is removed, so the new run is still a later session but starts without a stored id.
    PlayerPrefs::DeleteKey("gmAdvertisingId");
    StartOnline(gm->BaseUrl());
    ASSERT_FALSE(ZalGm::Config()->IsFirstSession);
    // Differs from the first id, so sending it would be an unwanted update and not a repeat of the
    // same value.
    ZalGm::Config()->OnAdvertisingIdReceived("aaaaaaaa-0000-4000-8000-000000000001", true, "");
    world->RunFor(1);
    EXPECT_EQ(LogCount("Not First Session, Skip Advertiser Id Update"), 1);
    // The one row is from the first session; the skipped id has added none.
    EXPECT_EQ(gm->Count("advertiser_ids"), 1u);
}

TEST_F(AbTestAndAdvertisingTest, AdvertisingIdUpdateIsRetriedEveryTenSecondsAndTheZeroIdNeverSent) {
    FakeHandshake();
    // Set before the host starts, so that the first update already meets the failure.
    fake.SetReply("/updatePlayerAdvertiserId", {.status = 500});
    StartOnline(fake.baseUrl());
    ZalGm::Config()->OnAdvertisingIdReceived("00000000-0000-0000-0000-000000000000", false, "");
    world->RunFor(1);
    EXPECT_EQ(fake.RequestCount("/updatePlayerAdvertiserId"), 0u);

    ZalGm::Config()->OnAdvertisingIdReceived(Id, true, "");
    ASSERT_TRUE(RunUntilRequests("/updatePlayerAdvertiserId", 1));
    auto req = fake.Requests("/updatePlayerAdvertiserId")[0];
    EXPECT_EQ(req.FieldNames(), (std::vector<std::string>{"clientApiVersion", "secretKey", "gameId", "playerId", "advertiserId"}));
    EXPECT_EQ(req.Field("advertiserId"), Id);
    // The first request goes out at once and the next two after about 10 and 20 s, so 25 s is
    // enough for three but not for a fourth.
    ASSERT_TRUE(RunUntilRequests("/updatePlayerAdvertiserId", 3, 25));
    EXPECT_EQ(LogCount("Player Advertising Id could NOT be updated! Retrying..."), 3);
    EXPECT_FALSE(ZalGm::Config()->IsAdvertisingIdUpdated());
    // A default reply counts as success, and the pending retry picks it up without another call
    // from the test.
    fake.SetReply("/updatePlayerAdvertiserId", {});
    // 11 s covers one full retry interval. The total is then three failed requests plus one
    // accepted, which makes 4.
    ASSERT_TRUE(RunUntil([] { return ZalGm::Config()->IsAdvertisingIdUpdated(); }, 11));
    EXPECT_EQ(fake.RequestCount("/updatePlayerAdvertiserId"), 4u);
}
