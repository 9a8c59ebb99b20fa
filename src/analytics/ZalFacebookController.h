#pragma once
// Starts the Facebook SDK at app start, sets its advertiser-tracking flag from the player's
// tracking answer (true where no permission is needed, else exactly when authorized; while the
// answer is pending, activation waits for it) and then activates the app with the SDK.
#include "gm/models/IDFAAuthorizationStatus.h"
#include "util/ZalLog.h"

namespace ZaltroFacebook {

class ZalFacebookController {
public:
    ZalFacebookController() = delete;

    // Start-up hook, run once when the app starts.
    static void Initialize();
    // Completion of the SDK's initialization.
    static void InitCallback();
    // The SDK hides the game behind its own screens (time stands still) or shows it again.
    static void OnHideGame(bool isGameShown);
    static void OnInitialize();
    static void OnAuthorizationStatusChanged(ZaltroGM::Models::IDFAAuthorizationStatus idfaAuthorizationStatus);
    static void ActivateApp();

    static ZaltroLog::ZalLog& Log();
};

} // namespace ZaltroFacebook
