/*
 * Opens a popup in two stages: OpenPopup starts the content routine and a polling timer side by
 * side, and whichever ends first decides the outcome. Finished content stops the timer and leads
 * to ShowPopup, directly or by way of the overlay's Closed event; an expired timer leads to
 * ClosePopup. The flag _contentInitialized ties the two paths together: ShowPopup does nothing
 * while it is false, and ClosePopup reads it to decide whether preparation has to be cancelled.
 */
#include "navigation/AsyncPopupView.h"

#include "navigation/Nav.h"
#include "navigation/OverlayManager.h"
#include "scheduling/CoroutineController.h"

namespace ZaltroNavigation {

using ZaltroCoroutine::CoroutineController;
using ZaltroUtils::DateTime;

bool AsyncPopupView::CheckRequiredConditions(const std::shared_ptr<Models::AsyncPopupParams>& /*asyncPopupParams*/) {
    return true;
}

Engine::Routine AsyncPopupView::InitializeContent() { co_yield nullptr; }

bool AsyncPopupView::OpenPopup(std::shared_ptr<Models::PopupParams> popupParams) {
    _contentInitialized = false;
    _popupOpened = false;
    // Plain popup parameters make this cast null. They are then copied into a new
    // AsyncPopupParams, while CheckRequiredConditions still receives the null.
    auto callerAsync = std::dynamic_pointer_cast<Models::AsyncPopupParams>(popupParams);
    PopupParams = callerAsync;
    if (!PopupParams && popupParams) PopupParams = std::make_shared<Models::AsyncPopupParams>(*popupParams);
    Initialize(PopupParams);

    if (!CheckRequiredConditions(callerAsync)) {
        Close();
        return false;
    }
    if (PopupParams->ShowLoadingOverlay) {
        if (OverlayManager* overlays = Nav::Overlay())
            overlays->Open(std::make_shared<Models::OverlayParams>(PopupParams->LoadingOverlayContentType, false,
                                                                   false, false));
    }
    // A wait time of -1 means no limit, as the deadline becomes the largest date. With 5 the
    // deadline lies five seconds ahead, and WaitTimer notices it at its first 0.1 s poll after
    // that.
    _toBeClosedAt = PopupParams->WaitTimeInSeconds == -1
                        ? DateTime(DateTime::MaxTicks, ZaltroUtils::DateTimeKind::Utc)
                        : DateTime::UtcNow().AddSeconds(PopupParams->WaitTimeInSeconds);

    Engine::Ref<AsyncPopupView> self(this);
    _waitTimerCoroutine = CoroutineController::StartCoroutine(WaitTimer());
    _contentInitializationCoroutine =
        CoroutineController::StartCoroutine(InitializeContent(), false, [self](bool isStopped) {
            if (!isStopped && self) self->OnContentInitialized();
        });
    return true;
}

Engine::Routine AsyncPopupView::WaitTimer() {
    Engine::Ref<AsyncPopupView> self(this);
    while (true) {
        co_yield Engine::WaitForSecondsRealtime(0.1f);
        // The view may be destroyed while the routine is suspended, so this test must come before
        // any member is read.
        if (!self) co_return;
        if (DateTime::UtcNow() > _toBeClosedAt) {
            _log.Info("Waiting timer has finished. Closing popup!");
            ClosePopup();
            co_return;
        }
    }
}

void AsyncPopupView::StopRoutine(ZaltroCoroutine::ZalCoroutinePtr& routine) {
    // Only a routine that is still registered can be stopped; a finished one is left alone.
    if (routine && routine->Running()) {
        auto it = CoroutineController::Coroutines().find(routine->Key);
        if (it != CoroutineController::Coroutines().end() && it->second == routine)
            CoroutineController::StopCoroutine(routine->Key);
    }
    routine.reset();
}

void AsyncPopupView::OnContentInitialized() {
    StopRoutine(_waitTimerCoroutine);
    _contentInitialized = true;
    OverlayManager* overlays = Nav::Overlay();
    if (!PopupParams->ShowLoadingOverlay || !overlays || !overlays->ActiveView()) {
        ShowPopup();
        return;
    }
    // A listener left from an earlier opening goes first, since its token is about to be
    // overwritten.
    DropOverlayListener();
    _overlayManager = Engine::Ref<Engine::Component>(overlays);
    // Subscribed before Close, so that a Closed event raised during that call is not missed.
    _overlayClosedToken = overlays->Closed.Subscribe([this](std::string ct) { OnOverlayClosed(std::move(ct)); });
    overlays->Close();
}

void AsyncPopupView::OnOverlayClosed(std::string contentType) {
    if (!PopupParams || contentType != PopupParams->LoadingOverlayContentType) return;
    DropOverlayListener();
    ShowPopup();
}

void AsyncPopupView::DropOverlayListener() {
    if (auto* overlays = dynamic_cast<OverlayManager*>(_overlayManager.Get()))
        overlays->Closed.Unsubscribe(_overlayClosedToken);
    _overlayManager.Reset();
    _overlayClosedToken = 0;
}

void AsyncPopupView::ShowPopup() {
    // Keeps the popup hidden when the overlay's Closed event arrives after ClosePopup has cleared
    // the flag.
    if (!_contentInitialized) return;
    ContentBase::Open(PopupParams);
    SetCloseButtonVisibility(false);
    OpeningAnimation();
}

void AsyncPopupView::ClosePopup() {
    if (!_contentInitialized) {
        StopRoutine(_contentInitializationCoroutine);
        StopRoutine(_waitTimerCoroutine);
        if (OverlayManager* overlays = Nav::Overlay()) overlays->Close();
    }
    Close();
    _contentInitialized = false;
}

void AsyncPopupView::OnOpened() {
    PopupView::OnOpened();
    _popupOpened = true;
}

void AsyncPopupView::CloseButtonClicked() {
    // Clicks have no effect until OnOpened has run, so the popup cannot be dismissed by its button
    // halfway through opening.
    if (_popupOpened) PopupView::CloseButtonClicked();
}

// The overlay handler captures a raw this, so it must not outlast the view.
void AsyncPopupView::OnDestroy() { DropOverlayListener(); }

} // namespace ZaltroNavigation
