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
Engine::EventToken g_overlayClosedToken = 0;
Engine::Ref<ZaltroNavigation::OverlayManager> g_overlayClosedSource;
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
    _openedAtStart = openedAtStart;
    _isInitial = isInitial;
    auto* overlays = Nav::Overlay();
    if (!overlays) {
        Log().Error("No overlay manager: the tracking pre-permission overlay cannot open.");
        return;
    }
    if (!overlays->ActiveOverlayView()) {
        OpenAuthorizationOverlay();
        return;
    }
    if (g_overlayClosedToken && g_overlayClosedSource) return; // already waiting; the latest flags are used
    g_overlayClosedSource = Engine::Ref<ZaltroNavigation::OverlayManager>(overlays);
    g_overlayClosedToken = overlays->Closed.Subscribe([](std::string contentType) { OverlayOnClosed(contentType); });
}

void CommonUiController::OverlayOnClosed(std::string /*contentType*/) {
    if (auto* source = g_overlayClosedSource.Get(); source && g_overlayClosedToken)
        source->Closed.Unsubscribe(g_overlayClosedToken);
    g_overlayClosedToken = 0;
    g_overlayClosedSource = {};
    OpenAuthorizationOverlay();
}

void CommonUiController::OpenAuthorizationOverlay() {
    auto* overlays = Nav::Overlay();
    if (!overlays) return;
    overlays->Open(std::make_shared<IDFAAuthorizationOverlayParams>(
        _openedAtStart, _isInitial, CommonContentTypes::IDFAAuthorizationOverlay, /*ignoreCloseButton=*/false,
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
