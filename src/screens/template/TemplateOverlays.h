#pragma once
// The publisher's plain template screens: the update-required popup, the no-internet overlay, the
// consent overlay with tappable links, and the loading and ads-not-ready overlays.
#include <string>

#include "navigation/OverlayView.h"
#include "navigation/PopupView.h"
#include "platform/ui/EventSystem.h"

namespace Engine {
class Button;
class Text;
} // namespace Engine

namespace Game::ZaltroTemplates::UI::Common {

// Sends the player to the store page when this build is too old. It never closes by itself.
class UpdateRequiredPopup : public ZaltroNavigation::PopupView {
public:
    void OnOkButtonClicked();
    // Fields: the base's, plus "OkButton" (a button object).
    static const Engine::FieldTable<UpdateRequiredPopup>& Fields();
    Engine::Ref<Engine::Button> _okButton;

protected:
    void OnFirstOpen() override;
};

// Closes itself when the internet connection returns; stays open while there is none.
class NoInternetOverlay : public ZaltroNavigation::OverlayView {
public:
    void Open(std::shared_ptr<ZaltroNavigation::Models::OverlayParams> overlayParams) override;
    void Close() override;
    void OnInternetStatusChanged(bool hasConnection);

protected:
    void OnDestroy() override;

private:
    void Unsubscribe();
    Engine::EventToken _statusToken = 0;
};

// A text with links: tapping a link opens its id as a URL. The OK button does nothing by itself
// (the scene wires what it should do, for example the close button).
class ConsentOverlay : public ZaltroNavigation::OverlayView, public Engine::IPointerClickHandler {
public:
    void OnOkButtonClicked() {}
    void OnPointerClick(const Engine::PointerEventData& e) override;
    // Fields: the base's, plus "LinkText" (a text object) and "OkButton" (a button object).
    static const Engine::FieldTable<ConsentOverlay>& Fields();
    Engine::Ref<Engine::Text> _linkText;
    Engine::Ref<Engine::Button> _okButton;

protected:
    void OnFirstOpen() override;
};

class LoadingOverlay : public ZaltroNavigation::OverlayView {};

} // namespace Game::ZaltroTemplates::UI::Common

namespace Game::ZaltroTemplates::UI::Ad {

struct AdContentTypes {
    static constexpr const char* AdsNotReadyOverlay = "AdsNotReadyOverlay";
};

class AdsNotReadyOverlay : public ZaltroNavigation::OverlayView {};

} // namespace Game::ZaltroTemplates::UI::Ad
