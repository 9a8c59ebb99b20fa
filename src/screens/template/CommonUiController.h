#pragma once
// Opens the publisher's template screens when the GM client asks for them: the tracking
// pre-permission overlay (right away, or as soon as the overlay showing now has closed) and the
// update-required popup. Its subscriptions last for the whole run.
#include <string>

#include "util/ZalLog.h"

namespace Game::ZaltroTemplates::UI::Common {

class CommonUiController {
public:
    CommonUiController() = delete;

    // Start-up hook, run once when the app starts.
    static void Initialize();

    static void OnIDFACustomUiAuthorizationInitiated(bool openedAtStart, bool isInitial);
    // Handler of the overlay manager's Closed while a pre-permission overlay waits to open.
    static void OverlayOnClosed(std::string contentType);
    static void OnUpdateRequired();

    static ZaltroLog::ZalLog& Log();

private:
    static void OpenAuthorizationOverlay();
};

} // namespace Game::ZaltroTemplates::UI::Common
