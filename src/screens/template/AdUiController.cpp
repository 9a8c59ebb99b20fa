/*
 * Keeps a per-run ready flag for the ad screens and opens the ads-not-ready overlay through the
 * overlay manager, reporting a missing manager or a refused open as false.
 */
#include "screens/template/AdUiController.h"

#include "navigation/Nav.h"
#include "navigation/OverlayManager.h"
#include "screens/template/TemplateOverlays.h"
#include "util/RuntimeReset.h"

namespace Game::ZaltroTemplates::UI::Ad {

ZaltroLog::ZalLog& AdUiController::Log() {
    static ZaltroLog::ZalLog log("AdUiController", ZaltroLog::DebugLevels::Debug);
    return log;
}

void AdUiController::Initialize() {
    Engine::RunState<InitializedFlag>().value = true;
    Log().Debug("Initialized.");
}

bool AdUiController::ShowAdsNotReady() {
    auto* overlays = ZaltroNavigation::Nav::Overlay();
    if (!overlays) {
        Log().Error("No overlay manager: the ads-not-ready overlay cannot open.");
        return false;
    }
    // A null result means nothing opened, so the caller gets false.
    return overlays->Open(AdContentTypes::AdsNotReadyOverlay) != nullptr;
}

} // namespace Game::ZaltroTemplates::UI::Ad
