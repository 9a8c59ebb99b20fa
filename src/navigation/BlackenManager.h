#pragma once
// Dims everything behind the top-most popup or overlay with one shared background image. The
// background lives under the popup layer while popups are shown and under the overlay layer while
// an overlay is shown; selected interface elements are lifted above the dimming (re-parented under
// the background) while particular contents are shown. All references are scene data.
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/Transform.h"
#include "platform/resources/ComponentRegistry.h"

namespace Engine { class RawImage; }

namespace ZaltroNavigation {

class PopupManager;
class OverlayManager;

struct NonBlockedObjectInfo {
    Engine::Ref<Engine::Transform> Object;          // the element to lift
    Engine::Ref<Engine::Transform> OriginalParent;  // its parent when the manager was created
    std::vector<std::string> ContentTypes;          // popup or overlay types that lift it
    static const Engine::FieldTable<NonBlockedObjectInfo>& Fields();
};

// The popup and overlay content types that are opening; empty means "look at the managers".
struct ViewState {
    std::string Popup;
    std::string Overlay;
};

class BlackenManager : public Engine::Component {
public:
    Engine::Ref<Engine::Transform> _popupRoot;
    Engine::Ref<Engine::Transform> _overlayRoot;
    Engine::Ref<Engine::Transform> _backgroundObject;   // active only while dimming is shown
    Engine::Ref<Engine::RawImage> _backgroundObjectImage; // its alpha is the dimming strength
    std::vector<NonBlockedObjectInfo> _nonBlockedObjects;

    float InitialAlphaValue() const { return _initialAlphaValue; }

    // Records original parents and the initial alpha, then listens to the managers. Called when the
    // component is created; call it again after assigning the scene references in code.
    void Setup();

    // Field binding: "PopupRoot", "OverlayRoot", "BackgroundObject" and "BackgroundObjectImage"
    // (object paths) and "NonBlockedObjects": [ { "Object": path, "ContentTypes": [types] } ].
    static const Engine::FieldTable<BlackenManager>& Fields();

protected:
    void Awake() override { Setup(); }
    // Managers created after this component (later in the same file) are picked up here.
    void Start() override {
        if (!_popups || !_overlays) Setup();
    }
    void OnDestroy() override { Unsubscribe(); }

private:
    void OnOverlayOpening(std::string contentType);
    void OnPopupOpening(std::string contentType);
    void OnOverlayClosed(std::string contentType);
    void OnPopupClosed(std::string contentType);
    void OnAllPopupsClosed();

    void HandleElementElevation(const ViewState& activatingViews);
    void ShowBackgroundUnder(Engine::Transform* root);
    void SetBackgroundActive(bool on);
    void SetAlpha(float alpha);
    void Unsubscribe();

    float _initialAlphaValue = 1.f;
    // The managers we listen to and our tokens on their events (only touched while they live).
    Engine::Ref<PopupManager> _popups;
    Engine::Ref<OverlayManager> _overlays;
    Engine::EventToken _overlayOpening = 0, _overlayClosed = 0;
    Engine::EventToken _popupOpening = 0, _popupClosed = 0, _allPopupsClosed = 0;
};

} // namespace ZaltroNavigation
