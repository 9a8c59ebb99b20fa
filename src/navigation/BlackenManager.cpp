/*
 * Reacts to the opening and closing events of the popup and overlay managers by moving one
 * background object between their layers, switching it on and off and changing its alpha. Setup
 * records the scene's resting state and subscribes; from then on the event handlers drive
 * everything. Each opening or closing of a single content also runs HandleElementElevation, which
 * works out afresh which element belongs above the background. An active overlay has priority over
 * popups, both for the place of the background and for the choice of elements.
 */
#include "navigation/BlackenManager.h"

#include <algorithm>
#include <cctype>

#include "navigation/Nav.h"
#include "navigation/OverlayManager.h"
#include "navigation/PopupManager.h"
#include "platform/core/GameObject.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"

namespace ZaltroNavigation {
namespace {

// True for an empty string as well, because all_of holds on an empty range. The unsigned char
// parameter matters: isspace is undefined for negative char values.
bool IsBlank(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); });
}

// Moves `t` under `parent` keeping its on-screen position (UI rects keep their screen rect).
void Reparent(Engine::Transform* t, Engine::Transform* parent) {
    auto* rect = t->GetComponent<Engine::RectTransform>();
    auto* parentRect = parent ? parent->GetComponent<Engine::RectTransform>() : nullptr;
    // The plain transform path also covers a null parent, which detaches the element from any
    // parent.
    if (rect && parentRect) rect->SetParent(parentRect, true);
    else t->SetParent(parent, true);
}

bool Lists(const NonBlockedObjectInfo& info, const std::string& contentType) {
    return std::find(info.ContentTypes.begin(), info.ContentTypes.end(), contentType) != info.ContentTypes.end();
}

} // namespace

REGISTER_COMPONENT(BlackenManager);

// OriginalParent is left out of the table on purpose of use: it is not scene data but is filled in
// by Setup.
const Engine::FieldTable<NonBlockedObjectInfo>& NonBlockedObjectInfo::Fields() {
    static const auto table = Engine::FieldTable<NonBlockedObjectInfo>()
                                  .Value("ContentTypes", &NonBlockedObjectInfo::ContentTypes)
                                  .Ref("Object", &NonBlockedObjectInfo::Object);
    return table;
}

const Engine::FieldTable<BlackenManager>& BlackenManager::Fields() {
    static const auto table = Engine::FieldTable<BlackenManager>()
                                  .Ref("PopupRoot", &BlackenManager::_popupRoot)
                                  .Ref("OverlayRoot", &BlackenManager::_overlayRoot)
                                  .Ref("BackgroundObject", &BlackenManager::_backgroundObject)
                                  .Ref("BackgroundObjectImage", &BlackenManager::_backgroundObjectImage)
                                  .List("NonBlockedObjects", &BlackenManager::_nonBlockedObjects);
    return table;
}

// May run more than once, which is why it begins by dropping the old subscriptions; otherwise each
// event would be handled twice. Parents and alpha are read from the present scene state, so run it
// while no element is lifted and the alpha has its normal value.
void BlackenManager::Setup() {
    Unsubscribe();
    for (auto& info : _nonBlockedObjects)
        info.OriginalParent = Engine::Ref<Engine::Transform>(info.Object ? info.Object->parent() : nullptr);
    if (_backgroundObjectImage) _initialAlphaValue = _backgroundObjectImage->color().a;

    if (OverlayManager* overlays = Nav::Overlay()) {
        _overlays = Engine::Ref<OverlayManager>(overlays);
        _overlayOpening = overlays->Opening.Subscribe([this](std::string ct) { OnOverlayOpening(std::move(ct)); });
        _overlayClosed = overlays->Closed.Subscribe([this](std::string ct) { OnOverlayClosed(std::move(ct)); });
    }
    if (PopupManager* popups = Nav::Popup()) {
        _popups = Engine::Ref<PopupManager>(popups);
        _popupOpening = popups->Opening.Subscribe([this](std::string ct) { OnPopupOpening(std::move(ct)); });
        _popupClosed = popups->Closed.Subscribe([this](std::string ct) { OnPopupClosed(std::move(ct)); });
        _allPopupsClosed = popups->AllPopupsClosed.Subscribe([this] { OnAllPopupsClosed(); });
    }
}

// Works on the remembered managers instead of asking Nav again, because a token is only meaningful
// to the manager that issued it. Clearing references and tokens at the end makes a repeated call
// harmless.
void BlackenManager::Unsubscribe() {
    if (OverlayManager* overlays = _overlays.Get()) {
        overlays->Opening.Unsubscribe(_overlayOpening);
        overlays->Closed.Unsubscribe(_overlayClosed);
    }
    if (PopupManager* popups = _popups.Get()) {
        popups->Opening.Unsubscribe(_popupOpening);
        popups->Closed.Unsubscribe(_popupClosed);
        popups->AllPopupsClosed.Unsubscribe(_allPopupsClosed);
    }
    _overlays.Reset();
    _popups.Reset();
    _overlayOpening = _overlayClosed = _popupOpening = _popupClosed = _allPopupsClosed = 0;
}

void BlackenManager::OnOverlayOpening(std::string contentType) {
    SetBackgroundActive(true);
    // The type is passed along because the base manager raises Opening before it sets its active
    // view; asking the manager now would still give the previous content.
    HandleElementElevation({"", contentType});
    ShowBackgroundUnder(_overlayRoot.Get());
}

void BlackenManager::OnPopupOpening(std::string contentType) {
    PopupManager* popups = Nav::Popup();
    if (popups) {
        const auto& transparent = popups->PopupsWithTransparentBackground();
        // Alpha 0 hides the dimming while the background object itself stays in use. OnPopupClosed
        // puts the recorded alpha back.
        if (std::find(transparent.begin(), transparent.end(), contentType) != transparent.end()) SetAlpha(0.f);
    }
    // Runs before the overlay check below, so elements are reconsidered even when the background
    // stays where it is. With an overlay active, the empty overlay field is filled from the
    // manager and the overlay's own elements win.
    HandleElementElevation({contentType, ""});
    OverlayManager* overlays = Nav::Overlay();
    if (overlays && overlays->ActiveView()) return; // the background stays with the overlay
    SetBackgroundActive(true);
    ShowBackgroundUnder(_popupRoot.Get());
}

void BlackenManager::OnOverlayClosed(std::string /*contentType*/) {
    // The base manager clears its active view before raising Closed, so an empty state finds no
    // overlay here and elements of a popup still open beneath can be lifted again.
    HandleElementElevation({});
    PopupManager* popups = Nav::Popup();
    if (!popups || !popups->ActiveView()) {
        SetBackgroundActive(false);
        return;
    }
    ShowBackgroundUnder(_popupRoot.Get());
}

// Does not hide the background; that is left to OnAllPopupsClosed, so it stays on while other
// popups remain.
void BlackenManager::OnPopupClosed(std::string /*contentType*/) {
    SetAlpha(_initialAlphaValue);
    HandleElementElevation({});
}

void BlackenManager::OnAllPopupsClosed() {
    OverlayManager* overlays = Nav::Overlay();
    if (!overlays || !overlays->ActiveView()) SetBackgroundActive(false);
}

// Decides for each listed element whether it goes under the background or back to its recorded
// parent. Example: popup "A" is opening and no overlay is active, so overlay is blank and popup is
// "A"; an element listing "A" is lifted. If overlay "B" is active instead, that element goes back,
// unless it also lists "B".
void BlackenManager::HandleElementElevation(const ViewState& activatingViews) {
    OverlayManager* overlays = Nav::Overlay();
    PopupManager* popups = Nav::Popup();
    auto activeType = [](ContentManagerBase* m) {
        ContentBase* v = m ? m->ActiveView() : nullptr;
        return v ? v->ContentType : std::string();
    };
    for (auto& info : _nonBlockedObjects) {
        std::string overlay = activatingViews.Overlay;
        if (IsBlank(overlay)) overlay = activeType(overlays);
        std::string popup = activatingViews.Popup;
        if (IsBlank(popup)) popup = activeType(popups);
        Engine::Transform* element = info.Object.Get();
        if (!element) continue;

        // An overlay takes precedence: while one is involved only its own elements are lifted, and
        // a pass lifts one element at most.
        if ((IsBlank(overlay) && Lists(info, popup)) || Lists(info, overlay)) {
            Reparent(element, _backgroundObject.Get());
            // The first match in list order wins, so the order of _nonBlockedObjects matters when
            // several elements list the same type.
            return;
        }
        if (Engine::Transform* original = info.OriginalParent.Get()) {
            Reparent(element, original);
            // The former position among the siblings is not recorded; a returned element becomes
            // the first child, drawn behind its siblings.
            element->SetAsFirstSibling();
        }
    }
}

void BlackenManager::ShowBackgroundUnder(Engine::Transform* root) {
    Engine::Transform* background = _backgroundObject.Get();
    if (!background || !root) return;
    Reparent(background, root);
    background->SetAsFirstSibling(); // drawn behind the content of that layer
}

void BlackenManager::SetBackgroundActive(bool on) {
    Engine::Transform* background = _backgroundObject.Get();
    if (background && background->gameObject()->activeSelf() != on) background->gameObject()->SetActive(on);
}

void BlackenManager::SetAlpha(float alpha) {
    if (!_backgroundObjectImage) return;
    // Read, change and write back, so that the colour of the image is kept and only its
    // transparency changes.
    Engine::Color c = _backgroundObjectImage->color();
    c.a = alpha;
    _backgroundObjectImage->SetColor(c);
}

} // namespace ZaltroNavigation
