/*
 * Brings the Facebook SDK up and activates the app once the tracking flag is known. Initialize
 * either finds the SDK ready or starts it and continues in InitCallback; both lead to
 * OnInitialize. That sets the flag and activates at once or, while the player's answer is
 * undetermined, subscribes to status changes and leaves both steps to
 * OnAuthorizationStatusChanged. On each of these paths the flag is set before activation.
 */
#include "analytics/ZalFacebookController.h"

#include "gm/ZalGmIDFAController.h"
#include "platform/sdk/Facebook.h"
#include "platform/time/Time.h"

namespace ZaltroFacebook {

using ZaltroGM::ZalGmIDFAController;
using ZaltroGM::Models::IDFAAuthorizationStatus;

namespace {
// The run's subscription to the authorization status (Engine::RunState).
struct StatusSubscription {
    // Zero means that no subscription is held.
    Engine::EventToken token = 0;
};
Engine::EventToken& StatusToken() { return Engine::RunState<StatusSubscription>().token; }
const char* TrueFalse(bool b) { return b ? "True" : "False"; }
} // namespace

ZaltroLog::ZalLog& ZalFacebookController::Log() {
    static ZaltroLog::ZalLog log("ZalFacebookController", ZaltroLog::DebugLevels::Debug);
    return log;
}

void ZalFacebookController::Initialize() {
    if (Engine::Facebook::IsInitialized()) {
        OnInitialize();
        Log().Debug("Facebook SDK is already INITIALIZED!", "Initialize");
        return;
    }
    Engine::Facebook::Init(&ZalFacebookController::InitCallback, &ZalFacebookController::OnHideGame);
    Log().Debug("Initializing Facebook SDK", "Initialize");
}

void ZalFacebookController::InitCallback() {
    bool initialized = Engine::Facebook::IsInitialized();
    Log().Debug(std::string("Facebook initialize result: ") + TrueFalse(initialized));
    // After a failure neither the flag is set nor the app activated, and no retry is made here.
    if (initialized) OnInitialize();
    else Log().Error("Failed to Initialize the Facebook SDK");
}

// Showing the game sets the scale to 1, whatever it was before hiding.
void ZalFacebookController::OnHideGame(bool isGameShown) { Engine::Time::SetTimeScale(isGameShown ? 1.0f : 0.0f); }

void ZalFacebookController::OnInitialize() {
    if (ZalGmIDFAController::IsAuthorizationNeeded()) {
        IDFAAuthorizationStatus status = ZalGmIDFAController::IDFAAuthorizationStatus();
        if (status == IDFAAuthorizationStatus::NotDetermined) {
            Log().Debug("Wait for authorization!");
            // The token is kept so that the handler can end its own subscription when the answer
            // comes.
            StatusToken() = ZalGmIDFAController::AuthorizationStatusChanged.Subscribe(
                [](IDFAAuthorizationStatus s) { OnAuthorizationStatusChanged(s); });
            return;
        }
        // A status other than Authorized turns tracking off, but the app is still activated below.
        bool tracking = status == IDFAAuthorizationStatus::Authorized;
        Log().Debug(std::string("AdvertiserTrackingEnabled: ") + TrueFalse(tracking));
        Engine::Facebook::SetAdvertiserTrackingEnabled(tracking);
    } else {
        Engine::Facebook::SetAdvertiserTrackingEnabled(true);
    }
    ActivateApp();
}

void ZalFacebookController::OnAuthorizationStatusChanged(IDFAAuthorizationStatus idfaAuthorizationStatus) {
    // The subscription ends with the first change, so later changes do not activate the app again
    // through it. The token check lets the method also be called directly, with no subscription
    // held.
    if (StatusToken()) ZalGmIDFAController::AuthorizationStatusChanged.Unsubscribe(StatusToken());
    StatusToken() = 0;
    bool tracking = idfaAuthorizationStatus == IDFAAuthorizationStatus::Authorized;
    Log().Debug(std::string("FacebookAdvertiserTrackingEnabled: ") + TrueFalse(tracking));
    Engine::Facebook::SetAdvertiserTrackingEnabled(tracking);
    ActivateApp();
}

void ZalFacebookController::ActivateApp() {
    Engine::Facebook::ActivateApp();
    Log().Info("Facebook activated");
}

} // namespace ZaltroFacebook
