// Tracking authorization: this build's platform needs no permission; a platform with a permission
// system runs the prompt flow, and the session timer and the advertising-id report react to it.
#include <gtest/gtest.h>

#include "ReportingTestSupport.h"
#include "gm/ZalGmIDFAController.h"
#include "gm/ZalGmReporting.h"
#include "platform/prefs/PlayerPrefs.h"

using namespace ZaltroGM;
using Engine::PlayerPrefs;
using Status = Models::IDFAAuthorizationStatus;

namespace {

// A permission system whose user answers when the test says so.
class ScriptedPermission : public TrackingAuthorizationPlatform {
public:
    Status CurrentStatus() const override { return status; }
    void RequestAuthorization(std::function<void(Status)> answer) override {
        ++prompts;
        pending = std::move(answer);
    }
    void Answer(Status s) {
        status = s;
        auto a = std::move(pending);
        pending = nullptr;
        if (a) a(s);
    }
    Status status = Status::NotDetermined;
    int prompts = 0;
    std::function<void(Status)> pending;
};

class TrackingTest : public GmReportingTest::ReportingFixture {
protected:
    void SetUp() override { StartApp(); }
    void CountEvents() {
        ZalGmIDFAController::AuthorizationStatusChanged.Subscribe([this](Status s) { statuses.push_back(s); });
        ZalGmIDFAController::IDFACustomUiAuthorizationInitiated.Subscribe([this](bool atStart, bool initial) {
            overlays.push_back({atStart, initial});
        });
        ZalGmIDFAController::IDFANativeUiAuthorizationInitiated.Subscribe([this](bool atStart, bool, int) {
            prompts.push_back(atStart);
        });
    }
    std::vector<Status> statuses;
    std::vector<std::pair<bool, bool>> overlays;
    std::vector<bool> prompts;
};

} // namespace

TEST_F(TrackingTest, NoPermissionIsNeededOnThisPlatform) {
    ZalGmIDFAController::Initialize();
    CountEvents();
    EXPECT_EQ(ZalGmIDFAController::IDFAAuthorizationStatus(), Status::NotNecessary);
    EXPECT_FALSE(ZalGmIDFAController::IsAuthorizationNeeded());
    EXPECT_EQ(LogCount("Request Authorization is ONLY avaliable in iOS"), 1);

    int runs = 0;
    ZalGmIDFAController::TryToInitiateAuthorization(true, true, [&] { ++runs; });
    EXPECT_EQ(runs, 1); // at once, exactly once
    ZalGmIDFAController::TryToInitiateAuthorization(true, true, nullptr);
    ZalGmIDFAController::ExecuteCallback();
    EXPECT_EQ(runs, 1);

    ZalGmIDFAController::TriggerRequestAuthorization(true, true); // no overlay by default: straight to the request
    EXPECT_TRUE(ZalGmIDFAController::IDFAAuthorizationRequested());
    EXPECT_EQ(PlayerPrefs::GetInt("idfaAuthorizationRequested", 0), 1);
    world->RunFor(1);
    EXPECT_TRUE(statuses.empty() && overlays.empty() && prompts.empty());
    EXPECT_EQ(ZalGmIDFAController::IDFAAuthorizationStatus(), Status::NotNecessary);
}

TEST_F(TrackingTest, RemoteSettingsPaceAndShapeThePrompt) {
    ZalGmIDFAController::Initialize();
    EXPECT_EQ(static_cast<int>(*ZalGmIDFAController::AuthorizationInterval()), 3);
    EXPECT_EQ(static_cast<int>(*ZalGmIDFAController::AuthorizationInitialThreshold()), 1);
    EXPECT_TRUE(static_cast<bool>(*ZalGmIDFAController::AuthorizationEnabled()));
    EXPECT_FALSE(static_cast<bool>(*ZalGmIDFAController::AuthorizationWithCustomUi()));
    fake.SetReply("/initialize", {.body = nlohmann::json{{"ServerReturnCode", 0}, {"playerId", 42},
                                                         {"gameSettings", "{}"},
                                                         {"settings", R"({"idfaAuthorizationInterval":2,"idfaAuthorizationInitialThreshold":2,)"
                                                                      R"("idfaAuthorizationEnabled":true,"idfaAuthorizationWithCustomUi":true,)"
                                                                      R"("idfaAuthenticationOnInitialize":false})"}}
                                                        .dump()});
    auto permission = std::make_shared<ScriptedPermission>();
    ZalGmIDFAController::SetPlatform(permission);
    CountEvents();
    StartOnline(fake.baseUrl());
    EXPECT_EQ(static_cast<int>(*ZalGmIDFAController::AuthorizationInterval()), 2);

    // Attempts 1 and 3 are not due (threshold 2, then every 2nd); 2 is, and goes through the overlay.
    std::vector<int> ended;
    for (int attempt = 1; attempt <= 3; ++attempt)
        ZalGmIDFAController::TryToInitiateAuthorization(false, false, [&, attempt] { ended.push_back(attempt); });
    EXPECT_EQ(overlays, (std::vector<std::pair<bool, bool>>{{false, true}}));
    EXPECT_EQ(ended, (std::vector<int>{1, 3})); // attempt 2 waits for the user
    EXPECT_EQ(ZalGmIDFAController::IDFAAuthorizationTotalTryCount(), 2); // the third came during the second
    // "Allow" on the overlay: the system prompt, then the answer ends the attempt.
    ZalGmIDFAController::RequestAuthorization(false, true);
    EXPECT_EQ(permission->prompts, 1);
    EXPECT_EQ(prompts, std::vector<bool>{false});
    permission->Answer(Status::Denied);
    EXPECT_EQ(statuses, std::vector<Status>{Status::Denied});
    EXPECT_EQ(ZalGmIDFAController::IDFAAuthorizationStatus(), Status::Denied);
    EXPECT_EQ(ended, (std::vector<int>{1, 3, 2}));
    // Decided: later attempts end at once and never prompt again.
    int more = 0;
    ZalGmIDFAController::TryToInitiateAuthorization(true, false, [&] { ++more; });
    EXPECT_EQ(more, 1);
    EXPECT_EQ(permission->prompts, 1);
}

TEST_F(TrackingTest, ThePromptAtStartIsNotSessionTimeAndAnAuthorizationSendsTheAdvertisingId) {
    StartService(GmReportingTest::ServiceConfig());
    ZalGmIDFAController::Initialize();
    auto permission = std::make_shared<ScriptedPermission>();
    ZalGmIDFAController::SetPlatform(permission); // undecided when the client is made
    CountEvents();
    StartOnline(gm->BaseUrl());
    ZalGm::Config()->OnAdvertisingIdReceived("6f1c2a9e-1111-4222-8333-944455556666", true, "");
    ASSERT_TRUE(RunUntil([&] { return gm->Count("advertiser_ids") == 1; })); // first session: sent once
    auto& sessions = ZalGm::Reporting->SessionReporting();
    ASSERT_TRUE(sessions.Stopwatch().IsRunning());

    ZalGmIDFAController::TryToInitiateAuthorization(true, true, nullptr);
    EXPECT_EQ(prompts, std::vector<bool>{true});
    EXPECT_FALSE(sessions.Stopwatch().IsRunning()); // the prompt covers the game
    world->RunFor(20);
    permission->Answer(Status::Authorized);
    EXPECT_TRUE(sessions.Stopwatch().IsRunning());
    EXPECT_LT(sessions.Stopwatch().ElapsedSeconds(), 0.1);
    // Sent again on authorization, although it was sent before.
    ASSERT_TRUE(RunUntil([&] { return gm->Count("advertiser_ids") == 2; }));
    EXPECT_EQ(gm->Rows("advertiser_ids")[1]["advertiser_id"], "6f1c2a9e-1111-4222-8333-944455556666");
}
