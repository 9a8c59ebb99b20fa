/*
 * Gives the template screens their reactions to taps and connection changes. The popup and the
 * consent overlay hook up their OK buttons in OnFirstOpen, and the no-internet overlay holds its
 * status subscription only from Open until Close or destruction. Their handlers capture this, so
 * that subscription has to end before the overlay does.
 */
#include "screens/template/TemplateOverlays.h"

#include "gm/ZalGm.h"
#include "platform/app/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "scheduling/InternetConnectionController.h"

namespace Game::ZaltroTemplates::UI::Common {

// --- UpdateRequiredPopup ---

const Engine::FieldTable<UpdateRequiredPopup>& UpdateRequiredPopup::Fields() {
    static const auto table = Engine::FieldTable<UpdateRequiredPopup>()
                                  .Inherit(PopupView::Fields())
                                  .Ref("OkButton", &UpdateRequiredPopup::_okButton);
    return table;
}

void UpdateRequiredPopup::OnFirstOpen() {
    // No token is kept here: if this ran twice, one tap would open the store page twice.
    if (auto* ok = _okButton.Get()) ok->onClick.Subscribe([this] { OnOkButtonClicked(); });
}

void UpdateRequiredPopup::OnOkButtonClicked() { ZaltroGM::ZalGm::OpenStorePage(); }

// --- NoInternetOverlay ---

void NoInternetOverlay::Open(std::shared_ptr<ZaltroNavigation::Models::OverlayParams> overlayParams) {
    OverlayView::Open(std::move(overlayParams));
    Unsubscribe(); // one subscription however often it opens
    _statusToken = ZaltroUtils::InternetConnectionController::StatusChanged.Subscribe(
        [this](bool hasConnection) { OnInternetStatusChanged(hasConnection); });
}

void NoInternetOverlay::Close() {
    OverlayView::Close();
    Unsubscribe();
}

void NoInternetOverlay::OnDestroy() { Unsubscribe(); }

// Called from Open, Close and OnDestroy in whatever order they come; resetting the token to 0
// makes a repeated call do nothing.
void NoInternetOverlay::Unsubscribe() {
    if (_statusToken) ZaltroUtils::InternetConnectionController::StatusChanged.Unsubscribe(_statusToken);
    _statusToken = 0;
}

void NoInternetOverlay::OnInternetStatusChanged(bool hasConnection) {
    // A report of a lost connection changes nothing, and the overlay stays up.
    if (hasConnection) CloseOverlay();
}

// --- ConsentOverlay ---

const Engine::FieldTable<ConsentOverlay>& ConsentOverlay::Fields() {
    static const auto table = Engine::FieldTable<ConsentOverlay>()
                                  .Inherit(OverlayView::Fields())
                                  .Ref("LinkText", &ConsentOverlay::_linkText)
                                  .Ref("OkButton", &ConsentOverlay::_okButton);
    return table;
}

void ConsentOverlay::OnFirstOpen() {
    if (auto* ok = _okButton.Get()) ok->onClick.Subscribe([this] { OnOkButtonClicked(); });
}

void ConsentOverlay::OnPointerClick(const Engine::PointerEventData& e) {
    auto* text = _linkText.Get();
    if (!text) return;
    // An empty result is taken as a tap outside the links and is ignored; otherwise the link's id
    // is itself the URL to open.
    std::string link = text->FindLinkAt(e.position);
    if (!link.empty()) Engine::Application::OpenURL(link);
}

} // namespace Game::ZaltroTemplates::UI::Common
