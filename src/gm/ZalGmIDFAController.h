#pragma once
// The single place through which the game asks for tracking permission and learns the outcome.
//
// On this build's platforms no permission is needed: the status stays NotNecessary, no prompt is
// shown and every attempt ends at once by running its completion action. A platform with a
// permission system plugs in through SetPlatform(); the flow then is:
//   TryToInitiateAuthorization → (paced by the remote settings) TriggerRequestAuthorization →
//   the game's own overlay first when "idfaAuthorizationWithCustomUi" is on (its "Allow" calls
//   RequestAuthorization, its "Later" ExecuteCallback) → RequestAuthorization →
//   IDFANativeUiAuthorizationInitiated, the system prompt, AuthorizationStatusChanged → the
//   attempt's completion action.
// The status is NotDetermined until the platform answers.
#include <functional>
#include <memory>

#include "gm/models/IDFAAuthorizationStatus.h"
#include "gm/remote_settings/RemoteVariable.h"
#include "util/RuntimeReset.h"
#include "util/ZalLog.h"

namespace ZaltroGM {

// A platform's tracking-permission system.
class TrackingAuthorizationPlatform {
public:
    virtual ~TrackingAuthorizationPlatform() = default;
    // The status the platform knows now (NotDetermined before the user has answered).
    virtual Models::IDFAAuthorizationStatus CurrentStatus() const = 0;
    // Shows the system prompt; `answer` runs on the main thread with the user's choice.
    virtual void RequestAuthorization(std::function<void(Models::IDFAAuthorizationStatus)> answer) = 0;
};

class ZalGmIDFAController {
public:
    ZalGmIDFAController() = delete;

    static constexpr const char* _idfaAuthorizationRequestedKey = "idfaAuthorizationRequested";
    static constexpr const char* _idfaAuthorizationTotalTryCountKey = "idfaAuthorizationTotalTryCount";
    static constexpr const char* _idfaAuthorizationInGameInitialShownKey = "idfaAuthorizationInGameInitialShown";

    // The permission status became known or changed.
    static inline ZaltroUtils::StaticEvent<Models::IDFAAuthorizationStatus> AuthorizationStatusChanged;
    // The game should show its own pre-permission overlay: (atStart, isInitial).
    static inline ZaltroUtils::StaticEvent<bool, bool> IDFACustomUiAuthorizationInitiated;
    // The system prompt is about to be shown: (atStart, isInitial, count).
    static inline ZaltroUtils::StaticEvent<bool, bool, int> IDFANativeUiAuthorizationInitiated;

    // Start-up hook, run once when the app starts: makes the four remote settings
    // "idfaAuthorizationInterval" (3), "idfaAuthorizationInitialThreshold" (1),
    // "idfaAuthorizationEnabled" (true), "idfaAuthorizationWithCustomUi" (false).
    static void Initialize();

    static Models::IDFAAuthorizationStatus IDFAAuthorizationStatus() { return S()._status; }

    // Starts an attempt; `callback` runs when it is over (at once where no permission is needed).
    static void TryToInitiateAuthorization(bool overrideInterval, bool atStart, std::function<void()> callback);
    // The overlay, or straight to the request.
    static void TriggerRequestAuthorization(bool atStart, bool isInitial);
    // The user agreed (or no overlay is used): asks the platform, once per install.
    static void RequestAuthorization(bool atStart, bool isInitial);
    // Ends the attempt: runs the pending completion action once, if any.
    static void ExecuteCallback();
    static bool IsAuthorizationNeeded();

    // Stored: the system prompt was requested; attempts so far; the in-game (not at start) first
    // showing happened.
    static bool IDFAAuthorizationRequested();
    static void SetIDFAAuthorizationRequested(bool value);
    static bool IDFAAuthorizationInGameInitialShown();
    static void SetIDFAAuthorizationInGameInitialShown(bool value);
    static int IDFAAuthorizationTotalTryCount();
    static void SetIDFAAuthorizationTotalTryCount(int value);

    // The remote settings (null before Initialize).
    static const RemoteSettings::RemoteInt* AuthorizationInterval() { return S()._idfaAuthorizationInterval.get(); }
    static const RemoteSettings::RemoteInt* AuthorizationInitialThreshold() { return S()._idfaAuthorizationInitialThreshold.get(); }
    static const RemoteSettings::RemoteBool* AuthorizationEnabled() { return S()._idfaAuthorizationEnabled.get(); }
    static const RemoteSettings::RemoteBool* AuthorizationWithCustomUi() { return S()._idfaAuthorizationWithCustomUi.get(); }

    // Installs a platform's permission system (null: none needed, this build's default). Its
    // current status becomes the status.
    static void SetPlatform(std::shared_ptr<TrackingAuthorizationPlatform> platform);

    static ZaltroLog::ZalLog& Log();

private:
    static bool Enabled() { return !S()._idfaAuthorizationEnabled || static_cast<bool>(*S()._idfaAuthorizationEnabled); }
    static bool WithCustomUi() { return S()._idfaAuthorizationWithCustomUi && static_cast<bool>(*S()._idfaAuthorizationWithCustomUi); }
    // The controller's state of the current run (Engine::RunState).
    struct RunData {
        Models::IDFAAuthorizationStatus _status = Models::IDFAAuthorizationStatus::NotNecessary;
        std::function<void()> _callback;
        bool _attemptInProgress = false; // waiting for the overlay or the system prompt
        std::shared_ptr<TrackingAuthorizationPlatform> _platform;
        std::unique_ptr<RemoteSettings::RemoteInt> _idfaAuthorizationInterval;
        std::unique_ptr<RemoteSettings::RemoteInt> _idfaAuthorizationInitialThreshold;
        std::unique_ptr<RemoteSettings::RemoteBool> _idfaAuthorizationEnabled;
        std::unique_ptr<RemoteSettings::RemoteBool> _idfaAuthorizationWithCustomUi;
    };
    static RunData& S() { return Engine::RunState<RunData>(); }
};

} // namespace ZaltroGM
