/*
 * Turns two GM client events into template screens. A tracking request stores its two flags in
 * per-run state and opens the pre-permission overlay at once if no overlay is active; otherwise a
 * one-shot subscription to the overlay manager's Closed event opens it later. Both paths end in
 * OpenAuthorizationOverlay, which reads the flags from that state, so they must be stored before
 * it is called.
 */
#include "screens/template/CommonUiController.h"

#include <memory>

#include "gm/ZalGmControllerBase.h"
#include "gm/ZalGmIDFAController.h"
#include "navigation/CommonContentTypes.h"
#include "navigation/Nav.h"
#include "navigation/OverlayManager.h"
#include "navigation/PopupManager.h"
#include "screens/template/IDFAAuthorizationOverlay.h"

namespace Game::ZaltroTemplates::UI::Common {

using ZaltroNavigation::CommonContentTypes;
using ZaltroNavigation::Nav;

namespace {
// The run's pending authorization overlay: its flags, and the wait for the open overlay to close.
struct PendingOverlay {
    bool openedAtStart = false;
    bool isInitial = false;
    Engine::EventToken closedToken = 0;
    Engine::Ref<ZaltroNavigation::OverlayManager> closedSource;
};
PendingOverlay& S() { return Engine::RunState<PendingOverlay>(); }
} // namespace

ZaltroLog::ZalLog& CommonUiController::Log() {
    static ZaltroLog::ZalLog log("CommonUiController", ZaltroLog::DebugLevels::Debug);
    return log;
}

void CommonUiController::Initialize() {
    ZaltroGM::ZalGmControllerBase::UpdateRequired.Subscribe([] { OnUpdateRequired(); });
    ZaltroGM::ZalGmIDFAController::IDFACustomUiAuthorizationInitiated.Subscribe(
        [](bool openedAtStart, bool isInitial) { OnIDFACustomUiAuthorizationInitiated(openedAtStart, isInitial); });
}

void CommonUiController::OnIDFACustomUiAuthorizationInitiated(bool openedAtStart, bool isInitial) {
    S().openedAtStart = openedAtStart;
    S().isInitial = isInitial;
    auto* overlays = Nav::Overlay();
    if (!overlays) {
        Log().Error("No overlay manager: the tracking pre-permission overlay cannot open.");
        return;
    }
    if (!overlays->ActiveOverlayView()) {
        OpenAuthorizationOverlay();
        return;
    }
    // Both the token and its manager must still be there: a token whose manager no longer resolves
    // does not count as a wait, and a new subscription is made below.
    if (S().closedToken && S().closedSource) return; // already waiting; the latest flags are used
    S().closedSource = Engine::Ref<ZaltroNavigation::OverlayManager>(overlays);
    S().closedToken = overlays->Closed.Subscribe([](std::string contentType) { OverlayOnClosed(contentType); });
}

void CommonUiController::OverlayOnClosed(std::string /*contentType*/) {
    // Unsubscribing comes before the open, so this handler serves one close only and does not run
    // again when the authorization overlay itself closes.
    if (auto* source = S().closedSource.Get(); source && S().closedToken)
        source->Closed.Unsubscribe(S().closedToken);
    // Clearing both fields lets a later request start a new wait.
    S().closedToken = 0;
    S().closedSource = {};
    OpenAuthorizationOverlay();
}

void CommonUiController::OpenAuthorizationOverlay() {
    auto* overlays = Nav::Overlay();
    if (!overlays) return;
    overlays->Open(std::make_shared<IDFAAuthorizationOverlayParams>(
        S().openedAtStart, S().isInitial, CommonContentTypes::IDFAAuthorizationOverlay, /*ignoreCloseButton=*/false,
        /*showBackgroundImage=*/true, /*animationEnabled=*/true));
}

void CommonUiController::OnUpdateRequired() {
    auto* popups = Nav::Popup();
    if (!popups) {
        Log().Error("No popup manager: the update-required popup cannot open.");
        return;
    }
    popups->Register(CommonContentTypes::UpdateRequiredPopup, ZaltroNavigation::Models::NavigationType::Stack);
}

} // namespace Game::ZaltroTemplates::UI::Common
