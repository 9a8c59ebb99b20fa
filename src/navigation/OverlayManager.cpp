/*
 * Opens and closes overlays by content type and remembers the last one that closed. Both Open
 * overloads end in Initialize, which supplies the view, followed by the view's own OpenOverlay;
 * closing is likewise handed to the view, which runs its animation.
 */
#include "navigation/OverlayManager.h"

namespace ZaltroNavigation {

REGISTER_COMPONENT(OverlayManager);

OverlayView* OverlayManager::ActiveOverlayView() const { return dynamic_cast<OverlayView*>(ActiveView()); }

OverlayView* OverlayManager::Open(const std::string& contentType) {
    if (ContentBase* active = ActiveView()) {
        Log.Error("Can NOT open " + contentType + " overlay because " + active->ContentType + " is ALREADY active!");
        return nullptr;
    }
    return Open(std::make_shared<Models::OverlayParams>(contentType, false, true, true));
}

// A null result means that Initialize gave no view or one that is not an OverlayView; OpenOverlay
// is then not called.
OverlayView* OverlayManager::Open(std::shared_ptr<Models::OverlayParams> overlayParams) {
    if (overlayParams) Log.Debug("Opening Overlay: " + overlayParams->ContentType);
    auto* view = dynamic_cast<OverlayView*>(Initialize(overlayParams));
    if (!view) return nullptr;
    view->OpenOverlay(std::move(overlayParams));
    return view;
}

void OverlayManager::Close() {
    ContentManagerBase::Close();
    // With an animated overlay this returns while the view is still shrinking, so the overlay is
    // not yet closed when Close returns.
    if (OverlayView* view = ActiveOverlayView()) {
        Log.Debug("Closing Overlay: " + view->ContentType);
        view->Close();
    }
}

void OverlayManager::ContentClosed(bool isSuccess) {
    // Recorded before the base class handles the closing, while the active view is still the one
    // that closed.
    if (OverlayView* view = ActiveOverlayView()) {
        PreviousOverlayView = Engine::Ref<OverlayView>(view);
        Log.Debug("Overlay Closed: " + view->ContentType);
    }
    ContentManagerBase::ContentClosed(isSuccess);
}

void OverlayManager::CloseButtonClicked() {
    OverlayView* view = ActiveOverlayView();
    if (!view) {
        Log.Error("ActivePopupView is NULL!");
        return;
    }
    view->CloseButtonClicked();
}

OverlayView* OverlayManager::GetOverlayView(const std::string& contentType) {
    return dynamic_cast<OverlayView*>(Definitions().Get(contentType).Get());
}

} // namespace ZaltroNavigation
