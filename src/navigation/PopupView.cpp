/*
 * Opens, restores and closes a popup by scaling its transform. Opening and restoring differ in how
 * the content is activated, then share one tween that ends in OnOpened and shows the close button.
 * Closing ends in OnClosed, either after the closing tween or at once through ClosePopupNow. The
 * tweens share the view's transform, so starting one drops the other along with its completion
 * step.
 */
#include "navigation/PopupView.h"

#include "navigation/UiBinding.h"
#include "navigation/Nav.h"
#include "navigation/PopupManager.h"
#include "navigation/ViewAnimations.h"
#include "platform/core/Transform.h"
#include "platform/ui/Button.h"

namespace ZaltroNavigation {

bool PopupView::OpenPopup(std::shared_ptr<Models::PopupParams> popupParams) {
    ContentBase::Open(std::move(popupParams));
    SetCloseButtonVisibility(false);
    OpeningAnimation();
    return true;
}

bool PopupView::RestorePopup(const std::any& restoreArgs) {
    Restore(restoreArgs);
    SetCloseButtonVisibility(false);
    OpeningAnimation();
    return true;
}

void PopupView::Restore(const std::any& /*restoreArgs*/) { InternalActivateContent(); }

void PopupView::ClosePopup() { Close(); }

void PopupView::Close() {
    SetCloseButtonVisibility(false);
    ClosingAnimation();
}

void PopupView::ClosePopupNow() {
    SetCloseButtonVisibility(false);
    // A tween left running would still complete later: a closing one would report OnClosed a
    // second time, an opening one would show the button on a closed popup.
    detail::KillScale(transform());
    gameObject()->SetActive(false);
    OnClosed();
}

void PopupView::CloseButtonClicked() {
    Engine::Button* button = CloseButton.Get();
    if (!button || !button->gameObject()->activeSelf()) return;
    if (PopupManager* popups = Nav::Popup()) popups->Close();
}

void PopupView::SetCloseButtonVisibility(bool visible) {
    detail::SetCloseButtonVisibility(CloseButton.Get(), _closeButtonElements, visible, _clickToken,
                                     [this] { CloseButtonClicked(); });
}

void PopupView::OpeningAnimation() {
    detail::ScaleTo(transform(), Engine::Vector3(1, 1, 1), OpeningDuration, Engine::Ease::OutBack, [this] {
        OnOpened();
        SetCloseButtonVisibility(true);
    });
}

void PopupView::ClosingAnimation() {
    detail::ScaleTo(transform(), Engine::Vector3(ClosedScale), ClosingDuration, Engine::Ease::InBack, [this] {
        // The object stays active while the tween plays and is already inactive when OnClosed
        // runs.
        gameObject()->SetActive(false);
        OnClosed();
    });
}

const Engine::FieldTable<PopupView>& PopupView::Fields() {
    static const auto table = Engine::FieldTable<PopupView>()
                                  .Ref("CloseButton", &PopupView::CloseButton)
                                  .RefList("CloseButtonElements", &PopupView::_closeButtonElements);
    return table;
}

} // namespace ZaltroNavigation
