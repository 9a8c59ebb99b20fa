#include "screens/template/TemplateOverlays.h"

#include "gm/ZalGm.h"
#include "platform/app/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "scheduling/InternetConnectionController.h"

namespace Game::ZaltroTemplates::UI::Common {

namespace {
std::string PathField(const Engine::Json& fields, const char* key) {
    auto it = fields.find(key);
    return it != fields.end() && it->is_string() ? it->get<std::string>() : std::string();
}
} // namespace

// --- UpdateRequiredPopup ---

void UpdateRequiredPopup::LoadFields(const Engine::Json& fields, Engine::TemplateContext& ctx) {
    PopupView::LoadFields(fields, ctx);
    ctx.ResolveComponent<Engine::Button>(PathField(fields, "OkButton"),
                                         [this](Engine::Button* b) { _okButton = Engine::Ref<Engine::Button>(b); });
}

void UpdateRequiredPopup::OnFirstOpen() {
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

void NoInternetOverlay::Unsubscribe() {
    if (_statusToken) ZaltroUtils::InternetConnectionController::StatusChanged.Unsubscribe(_statusToken);
    _statusToken = 0;
}

void NoInternetOverlay::OnInternetStatusChanged(bool hasConnection) {
    if (hasConnection) CloseOverlay();
}

// --- ConsentOverlay ---

void ConsentOverlay::LoadFields(const Engine::Json& fields, Engine::TemplateContext& ctx) {
    OverlayView::LoadFields(fields, ctx);
    ctx.ResolveComponent<Engine::Text>(PathField(fields, "LinkText"),
                                       [this](Engine::Text* t) { _linkText = Engine::Ref<Engine::Text>(t); });
    ctx.ResolveComponent<Engine::Button>(PathField(fields, "OkButton"),
                                         [this](Engine::Button* b) { _okButton = Engine::Ref<Engine::Button>(b); });
}

void ConsentOverlay::OnFirstOpen() {
    if (auto* ok = _okButton.Get()) ok->onClick.Subscribe([this] { OnOkButtonClicked(); });
}

void ConsentOverlay::OnPointerClick(const Engine::PointerEventData& e) {
    auto* text = _linkText.Get();
    if (!text) return;
    std::string link = text->FindLinkAt(e.position);
    if (!link.empty()) Engine::Application::OpenURL(link);
}

} // namespace Game::ZaltroTemplates::UI::Common
