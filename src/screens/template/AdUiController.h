#pragma once
// The ad screens' coordinator. This build carries no ad service, so nothing raises an ad event:
// the start-up hook only makes the controller ready, and ShowAdsNotReady is the entry an ad layer
// calls when a requested ad cannot be shown.
#include "platform/core/Runtime.h"
#include "util/ZalLog.h"

namespace Game::ZaltroTemplates::UI::Ad {

class AdUiController {
public:
    AdUiController() = delete;

    // Start-up hook, run once when the app starts.
    static void Initialize();
    static bool IsInitialized() { return Engine::RunState<InitializedFlag>().value; }

    // Opens "AdsNotReadyOverlay" unless another overlay is showing (the overlay manager refuses
    // then, with its error line). False when it did not open.
    static bool ShowAdsNotReady();

    static ZaltroLog::ZalLog& Log();

private:
    // Whether Initialize ran in the current run (Engine::RunState).
    struct InitializedFlag {
        bool value = false;
    };
};

} // namespace Game::ZaltroTemplates::UI::Ad
