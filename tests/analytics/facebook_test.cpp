// The Facebook controller over the SDK stand-in: tracking flag and activation after the SDK's
// initialization, on a platform where no tracking permission is needed.
#include <gtest/gtest.h>

#include <optional>

#include "analytics/ZalFacebookController.h"
#include "gm/ZalGmIDFAController.h"
#include "platform/core/Debug.h"
#include "platform/sdk/Facebook.h"
#include "platform/sdk/SdkCallLog.h"
#include "platform/time/Time.h"
#include "support/TestWorld.h"
#include "util/ZalLog.h"

using ZaltroFacebook::ZalFacebookController;

namespace {
// Flattens the recorded calls into strings, with the two boolean results folded in, so one
// comparison checks which calls were made, their order and their outcome. An extra or repeated
// call fails it too.
std::vector<std::string> FacebookCalls() {
    std::vector<std::string> out;
    for (auto& c : Engine::SdkCallLog::CallsOf("Facebook")) {
        std::string line = c.call;
        if (c.call == "SetAdvertiserTrackingEnabled") line += c.args["enabled"].get<bool>() ? "(true)" : "(false)";
        if (c.call == "InitCompleted") line += c.args["initialized"].get<bool>() ? "(ok)" : "(failed)";
        out.push_back(line);
    }
    return out;
}
} // namespace

TEST(FacebookControllerTest, StartUpByTheSdksState) {
    struct Case {
        const char* name;
        Engine::FacebookStandInBehaviour sdk;
        std::vector<std::string> calls;
        const char* logLine;
    };
    // An SDK that is already up skips Init but still gets the flag and the activation; a failed
    // Init must be followed by neither.
    const Case cases[] = {
        {"fresh SDK", {}, {"Init", "InitCompleted(ok)", "SetAdvertiserTrackingEnabled(true)", "ActivateApp"},
         "Facebook initialize result: True"},
        {"already initialized", {.alreadyInitialized = true}, {"SetAdvertiserTrackingEnabled(true)", "ActivateApp"},
         "Facebook SDK is already INITIALIZED!"},
        {"failed initialization", {.initSucceeds = false}, {"Init", "InitCompleted(failed)"},
         "Failed to Initialize the Facebook SDK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::Testing::TestWorld world;
        // ZalLog prints nothing while its switch is off, so whatever the controller logs through
        // it would be missing from the capture.
        ZaltroLog::ZalLog::DebugModeScope debug(true);
        Engine::LogCapture log;
        // Set before Initialize, because the controller has to find an already initialized SDK
        // when it starts.
        Engine::Facebook::SetStandInBehaviour(c.sdk);
        ZalFacebookController::Initialize();
        world.Step(3);
        EXPECT_EQ(FacebookCalls(), c.calls);
        EXPECT_TRUE(log.Contains(c.logLine));
        // The already initialized row leaves initSucceeds at its default, so it expects one
        // activation like the fresh SDK; only the failed row expects none.
        EXPECT_EQ(log.Count("Facebook activated"), c.sdk.initSucceeds ? 1 : 0);
    }
}

TEST(FacebookControllerTest, TheSdkHidingTheGameStopsTime) {
    Engine::Testing::TestWorld world;
    ZalFacebookController::Initialize();
    world.Step();
    // The argument says whether the game is visible, not the SDK's screen: false has to stop time
    // and true has to bring the scale back to 1.
    Engine::Facebook::ShowOwnScreen(false);
    EXPECT_EQ(Engine::Time::timeScale(), 0.0f);
    Engine::Facebook::ShowOwnScreen(true);
    EXPECT_EQ(Engine::Time::timeScale(), 1.0f);
}

namespace {
// A permission system whose answer the test gives.
struct ScriptedPermission : ZaltroGM::TrackingAuthorizationPlatform {
    ZaltroGM::Models::IDFAAuthorizationStatus status;
    explicit ScriptedPermission(ZaltroGM::Models::IDFAAuthorizationStatus s) : status(s) {}
    ZaltroGM::Models::IDFAAuthorizationStatus CurrentStatus() const override { return status; }
    // Drops the callback, so a request never gets an answer by itself. CurrentStatus also keeps
    // returning the starting value, which means a later answer reaches the controller only as the
    // value raised with AuthorizationStatusChanged.
    void RequestAuthorization(std::function<void(ZaltroGM::Models::IDFAAuthorizationStatus)>) override {}
};
} // namespace

TEST(FacebookControllerTest, TrackingFollowsThePlayersAnswerWhereTheDeviceAsksForIt) {
    using S = ZaltroGM::Models::IDFAAuthorizationStatus;
    struct Case {
        const char* name;
        S statusAtStart;
        std::optional<S> answerLater;
        bool tracking;
    };
    // An empty answerLater marks a player who decided before the start, where start-up must finish
    // without any event. Only Authorized turns tracking on.
    const Case cases[] = {
        {"authorized before", S::Authorized, std::nullopt, true},
        {"denied before", S::Denied, std::nullopt, false},
        {"restricted before", S::Restricted, std::nullopt, false},
        {"undecided, then denied", S::NotDetermined, S::Denied, false},
        {"undecided, then authorized", S::NotDetermined, S::Authorized, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::Testing::TestWorld world;
        ZaltroGM::ZalGmIDFAController::SetPlatform(std::make_shared<ScriptedPermission>(c.statusAtStart));
        ZalFacebookController::Initialize();
        world.Step(3);
        if (c.answerLater) {
            EXPECT_TRUE(Engine::SdkCallLog::CallsOf("Facebook", "ActivateApp").empty()) << "waits for the answer";
            ZaltroGM::ZalGmIDFAController::AuthorizationStatusChanged.Raise(*c.answerLater);
            // A listener still subscribed after the first answer could set the flag and activate
            // again, and the exact call list below would then not match.
            ZaltroGM::ZalGmIDFAController::AuthorizationStatusChanged.Raise(*c.answerLater); // heard once
        }
        std::string flag = c.tracking ? "SetAdvertiserTrackingEnabled(true)" : "SetAdvertiserTrackingEnabled(false)";
        // A refusal changes only the flag: initialization and activation are expected in every
        // row.
        EXPECT_EQ(FacebookCalls(), (std::vector<std::string>{"Init", "InitCompleted(ok)", flag, "ActivateApp"}));
    }
}
