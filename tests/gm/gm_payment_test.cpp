// Purchase and push-token reporting: the exact fields, the answers handed to the caller, the
// once-per-install push token with its retry.
#include <gtest/gtest.h>

#include "ReportingTestSupport.h"
#include "gm/ZalGmReporting.h"
#include "platform/prefs/PlayerPrefs.h"

using namespace ZaltroGM;
using Engine::PlayerPrefs;
using Engine::Testing::TestReply;

namespace {

// Drives Payment and UpdatePushToken through real HTTP exchanges, some against a fake server with
// scripted answers and some against the reference service. The tests set up a server, bring the
// client up against its URL and then run the test world until the awaited answer or request has
// arrived. A payment's result comes back through the callback that Record builds, which fills an
// Outcome. A push token has no callback, so its result is read from the stored flag, the log and
// the requests received.
class PaymentTest : public GmReportingTest::ReportingFixture {
protected:
    void SetUp() override { StartApp(); }

    // Calls are counted, not just flagged, so a callback that runs twice for one payment fails the
    // test.
    struct Outcome {
        int calls = 0;
        bool success = false;
        nlohmann::json response; // null when the callback had none
    };
    // The callback holds o by reference, so the Outcome must outlive the payment; the tests wait
    // for the call before o goes out of scope. Dumping and parsing makes a copy that does not
    // depend on r after the callback returns, and a null r becomes JSON null.
    ZalGmReporting::PaymentCallback Record(Outcome& o) {
        return [&o](bool ok, const Engine::Json* r) {
            ++o.calls;
            o.success = ok;
            o.response = r ? nlohmann::json::parse(r->dump()) : nlohmann::json();
        };
    }
};

} // namespace

TEST_F(PaymentTest, SendsPriceAndCurrencyOnlyWhenGiven) {
    struct Case { std::optional<double> price; std::optional<std::string> currency; std::vector<std::string> extra; const char* priceText; };
    // The last case has an empty price text because Field gives an empty string for a field that
    // was not sent.
    const Case cases[] = {{0.99, "USD", {"price", "currency"}, "0.99"},
                          {4.99, std::nullopt, {"price"}, "4.99"},
                          {std::nullopt, std::nullopt, {}, ""}};
    FakeHandshake();
    fake.SetReply("/payment", {.body = R"({"ServerReturnCode":0,"paymentId":7})"});
    StartOnline(fake.baseUrl());
    // n both names the receipt and indexes the request log, which is not cleared between cases:
    // the second case sends receipt-1 and reads request 1.
    size_t n = 0;
    for (const Case& c : cases) {
        Outcome o;
        ZalGm::Reporting->Payment(true, "receipt-" + std::to_string(n), false, c.price, c.currency, Record(o));
        ASSERT_TRUE(RunUntil([&] { return o.calls == 1; }));
        auto req = fake.Requests("/payment")[n++];
        // The comparison includes order: optional fields sit between receipt and userInitiated, so
        // the second case expects receipt, price, userInitiated.
        std::vector<std::string> names = {"clientApiVersion", "secretKey", "gameId", "playerId", "isSubscription", "receipt"};
        names.insert(names.end(), c.extra.begin(), c.extra.end());
        names.push_back("userInitiated");
        EXPECT_EQ(req.FieldNames(), names);
        EXPECT_EQ(req.Field("isSubscription"), "1");
        EXPECT_EQ(req.Field("userInitiated"), "0");
        EXPECT_EQ(req.Field("price"), c.priceText);
        EXPECT_EQ(req.Field("currency"), c.currency.value_or(""));
        EXPECT_TRUE(o.success);
        EXPECT_EQ(o.response["paymentId"], 7);
    }
}

TEST_F(PaymentTest, TheCallerLearnsTheOutcome) {
    struct Case { const char* what; TestReply reply; bool success; bool hasResponse; };
    // Success and response are separate: code 3 fails the payment but still hands over the parsed
    // answer, while HTTP 500 hands over none although its body is valid JSON.
    const Case cases[] = {
        {"accepted", {.body = R"({"ServerReturnCode":0})"}, true, true},
        {"rejected code", {.body = R"({"ServerReturnCode":3})"}, false, true},
        {"HTTP 500", {.status = 500, .body = R"({"ServerReturnCode":-1})"}, false, false},
        {"not JSON", {.body = "oops"}, false, false},
    };
    FakeHandshake();
    StartOnline(fake.baseUrl());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.SetReply("/payment", c.reply);
        Outcome o;
        ZalGm::Reporting->Payment(false, "r", true, 1.5, "EUR", Record(o));
        ASSERT_TRUE(RunUntil([&] { return o.calls == 1; }));
        // Eleven seconds outlasts the roughly ten-second delay after which a failed push token is
        // sent again.
        world->RunFor(11); // no retry
        EXPECT_EQ(o.calls, 1);
        EXPECT_EQ(o.success, c.success);
        EXPECT_EQ(!o.response.is_null(), c.hasResponse);
        EXPECT_FALSE(ZalGm::Reporting->IsPaymentInProgress());
    }
    EXPECT_EQ(fake.RequestCount("/payment"), 4u);

    // An empty receipt is refused inside Payment itself, so the callback has run before the world
    // moves; the later run shows that no request was queued either.
    Outcome empty;
    ZalGm::Reporting->Payment(false, "", true, std::nullopt, std::nullopt, Record(empty));
    EXPECT_EQ(empty.calls, 1);
    EXPECT_FALSE(empty.success);
    EXPECT_EQ(LogCount("Receipt is EMPTY!"), 1);
    world->RunFor(1);
    EXPECT_EQ(fake.RequestCount("/payment"), 4u);
}

TEST_F(PaymentTest, PaymentsWaitForTheHandshakeAndRunSideBySide) {
    StartService();
    Outcome a, b;
    Host(gm->BaseUrl()); // the client exists; its handshake has not run yet
    ASSERT_FALSE(ZalGm::IsInitialized());
    ZalGm::Reporting->Payment(false, "first", true, 2.0, "USD", Record(a));
    ZalGm::Reporting->Payment(false, "second", true, std::nullopt, std::nullopt, Record(b));
    // Waiting must not be reported as a failure, so neither callback may run before the handshake.
    EXPECT_EQ(a.calls + b.calls, 0);
    ASSERT_TRUE(RunUntil([&] { return a.calls == 1 && b.calls == 1; }));
    EXPECT_TRUE(a.success && b.success);
    auto rows = gm->Rows("payments");
    ASSERT_EQ(rows.size(), 2u);
    // The two requests run side by side, so the server may store them in either order.
    if (rows[0]["receipt"] != "first") std::swap(rows[0], rows[1]);
    EXPECT_EQ(rows[0]["receipt"], "first");
    EXPECT_EQ(rows[0]["currency"], "USD");
    EXPECT_EQ(rows[1]["receipt"], "second");
    // A price or currency left out is stored as null, not as 0 or empty text.
    EXPECT_TRUE(rows[1]["price"].is_null());
    EXPECT_TRUE(rows[1]["currency"].is_null());
    EXPECT_EQ(rows[0]["player_id"], ZalGm::PlayerId);
}

TEST_F(PaymentTest, PushTokenIsSentOnceAndRetriedUntilItArrives) {
    FakeHandshake();
    fake.SetReply("/updatePlayerPushAttributes", {.status = 500, .body = R"({"ServerReturnCode":-1})"});
    StartOnline(fake.baseUrl());
    ZalGm::Reporting->UpdatePushToken("", "os-1");
    world->RunFor(0.5);
    EXPECT_EQ(LogCount("Push token can NOT be empty"), 1);
    EXPECT_EQ(fake.RequestCount("/updatePlayerPushAttributes"), 0u);

    ZalGm::Reporting->UpdatePushToken("tok-A", "os-1");
    ASSERT_TRUE(RunUntilRequests("/updatePlayerPushAttributes", 1));
    auto req = fake.Requests("/updatePlayerPushAttributes")[0];
    // The second argument, os-1, is not among the fields sent.
    EXPECT_EQ(req.FieldNames(), (std::vector<std::string>{"clientApiVersion", "secretKey", "gameId", "playerId", "pushToken"}));
    EXPECT_EQ(req.Field("pushToken"), "tok-A");
    // This second lets the failed answer be read before the reply changes. With the next 8.5 s it
    // makes 9.5 s without a resend, and the retry must then come within one more second.
    world->RunFor(1);
    // The code is a string here, and "0" must count as success just as the number 0 does.
    fake.SetReply("/updatePlayerPushAttributes", {.body = R"({"ServerReturnCode":"0"})"});
    world->RunFor(8.5);
    EXPECT_EQ(fake.RequestCount("/updatePlayerPushAttributes"), 1u);
    ASSERT_TRUE(RunUntilRequests("/updatePlayerPushAttributes", 2, 1));
    // The request count rises before the client has read the answer, so the flag needs this short
    // run.
    world->RunFor(0.2);
    EXPECT_EQ(PlayerPrefs::GetInt("gmIsPushTokenSent", 0), 1);
    EXPECT_FALSE(PlayerPrefs::HasKey("gmPushToken")); // the token itself is not stored

    ZalGm::Reporting->UpdatePushToken("tok-B", "os-1"); // another token: still refused
    world->RunFor(11);
    EXPECT_EQ(LogCount("PushToken is ALREADY updated!"), 1);
    EXPECT_EQ(fake.RequestCount("/updatePlayerPushAttributes"), 2u);
}

TEST_F(PaymentTest, PushTokenReachesTheService) {
    StartService();
    StartOnline(gm->BaseUrl());
    ZalGm::Reporting->UpdatePushToken("device-token-1", "os-9");
    // The flag is set only after an accepted answer, so the row can be read as soon as it appears.
    ASSERT_TRUE(RunUntil([] { return PlayerPrefs::GetInt("gmIsPushTokenSent", 0) == 1; }));
    auto rows = gm->Rows("push_tokens");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["push_token"], "device-token-1");
}
