/*
 * Runs the opening and closing sequences of an overlay, with or without a scale animation. Each
 * sequence ends in FinishOpening or FinishClosing, called directly or as the end callback of the
 * scale. The close button is shown only between the two, and a click goes through
 * OverlayManager::Close, which calls back into Close here.
 */
#include "navigation/OverlayView.h"

#include "navigation/UiBinding.h"
#include "navigation/Nav.h"
#include "navigation/OverlayManager.h"
#include "navigation/ViewAnimations.h"
#include "platform/core/Transform.h"
#include "platform/ui/Button.h"

namespace ZaltroNavigation {

void OverlayView::OpenOverlay(std::shared_ptr<Models::OverlayParams> overlayParams) {
    // Stored before Open so that an overriding Open can already read OverlayParams().
    _overlayParams = overlayParams;
    Open(std::move(overlayParams));
    SetCloseButtonVisibility(false);
    detail::KillScale(transform());
    // An earlier animated close leaves the scale at 0.3, so an opening without animation needs
    // this reset to appear at full size.
    transform()->SetLocalScale(Engine::Vector3(1, 1, 1));
    if (!_overlayParams || !_overlayParams->AnimationEnabled) {
        FinishOpening();
        return;
    }
    transform()->SetLocalScale(Engine::Vector3(ClosedScale));
    detail::ScaleTo(transform(), Engine::Vector3(1, 1, 1), OpeningDuration, Engine::Ease::OutBack,
                    [this] { FinishOpening(); });
}

// OnOpened runs before the button appears, so the button cannot close the overlay until that hook
// has returned.
void OverlayView::FinishOpening() {
    OnOpened();
    SetCloseButtonVisibility(true);
}

void OverlayView::Open(std::shared_ptr<Models::OverlayParams> overlayParams) {
    ContentBase::Open(std::static_pointer_cast<Models::ContentParams>(std::move(overlayParams)));
}

void OverlayView::Close() {
    SetCloseButtonVisibility(false);
    // Missing parameters count as no animation, and the overlay then finishes closing before this
    // call returns.
    if (!_overlayParams || !_overlayParams->AnimationEnabled) {
        detail::KillScale(transform());
        FinishClosing();
        return;
    }
    detail::ScaleTo(transform(), Engine::Vector3(ClosedScale), ClosingDuration, Engine::Ease::InBack,
                    [this] { FinishClosing(); });
}

void OverlayView::FinishClosing() {
    // The qualified call is needed: a plain Close() would dispatch to the override and start the
    // closing sequence again.
    ContentBase::Close();
    OnClosed();
}

void OverlayView::CloseButtonClicked() {
    Engine::Button* button = CloseButton.Get();
    // Clicks that arrive while the button is hidden, during opening or closing, are dropped here.
    if (!button || !button->gameObject()->activeSelf()) return;
    if (OverlayManager* overlays = Nav::Overlay()) overlays->Close();
}

void OverlayView::SetCloseButtonVisibility(bool visible) {
    detail::SetCloseButtonVisibility(CloseButton.Get(), _closeButtonElements, visible, _clickToken,
                                     [this] { CloseButtonClicked(); });
}

const Engine::FieldTable<OverlayView>& OverlayView::Fields() {
    static const auto table = Engine::FieldTable<OverlayView>()
                                  .Ref("CloseButton", &OverlayView::CloseButton)
                                  .RefList("CloseButtonElements", &OverlayView::_closeButtonElements);
    return table;
}

} // namespace ZaltroNavigation
