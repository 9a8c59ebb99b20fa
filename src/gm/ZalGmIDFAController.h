#pragma once
// The single place through which the game asks for tracking permission. On this build's platforms
// no permission is needed: the status stays NotNecessary, no prompt is shown and every attempt
// ends at once by running its completion action.
//
// The permission flow of platforms that need it (overlay, prompt, stored try counts, the remote
// switches) is added here.
#include <functional>

#include "gm/models/IDFAAuthorizationStatus.h"
#include "util/RuntimeReset.h"
#include "util/ZalLog.h"

namespace ZaltroGM {

class ZalGmIDFAController {
public:
    ZalGmIDFAController() = delete;

    // The permission status became known or changed.
    static inline ZaltroUtils::StaticEvent<Models::IDFAAuthorizationStatus> AuthorizationStatusChanged;
    // The game should show its own pre-permission overlay: (atStart, isInitial).
    static inline ZaltroUtils::StaticEvent<bool, bool> IDFACustomUiAuthorizationInitiated;
    // The system prompt is about to be shown: (atStart, isInitial, count).
    static inline ZaltroUtils::StaticEvent<bool, bool, int> IDFANativeUiAuthorizationInitiated;

    static Models::IDFAAuthorizationStatus IDFAAuthorizationStatus() { return _status; }

    // Starts an attempt; `callback` runs when it is over (at once where no permission is needed).
    static void TryToInitiateAuthorization(bool overrideInterval, bool atStart, std::function<void()> callback);
    // Ends the attempt: runs the pending completion action once, if any.
    static void ExecuteCallback();
    static bool IsAuthorizationNeeded();

    static ZaltroLog::ZalLog& Log();

private:
    static void Arm();
    static inline Models::IDFAAuthorizationStatus _status = Models::IDFAAuthorizationStatus::NotNecessary;
    static inline std::function<void()> _callback;
    static inline bool _armed = false;
};

} // namespace ZaltroGM
