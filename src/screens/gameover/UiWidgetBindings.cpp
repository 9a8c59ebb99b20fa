/*
 * Turns scene JSON into setter calls on the engine's UI widgets. One binding per widget type is
 * put in the component registry, and small helpers read the value shapes that several bindings
 * share. Registration runs during static initialisation and may be called again, since names
 * already taken are skipped.
 */
#include "screens/gameover/UiWidgetBindings.h"

#include "platform/core/GameObject.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "screens/leaderboard/GeneratedPicture.h"

namespace Game::ZaltroTemplates::UI {

namespace {

using Engine::Json;
using Game::Scripts::Helpers::GeneratedPicture;

// Writes `out` only on success, so a caller can preload it with a default. Anything but an array
// of exactly two elements counts as absent.
bool ReadVec2(const Json& f, const char* name, Engine::Vector2& out) {
    auto it = f.find(name);
    if (it == f.end() || !it->is_array() || it->size() != 2) return false;
    out = {it->at(0).get<float>(), it->at(1).get<float>()};
    return true;
}

// Matching is exact and case-sensitive: "middlecenter" gives the fallback, as does the empty
// string passed when the field is missing.
Engine::TextAnchor ReadAnchor(const std::string& s, Engine::TextAnchor fallback) {
    using A = Engine::TextAnchor;
    static const std::pair<const char*, A> names[] = {
        {"UpperLeft", A::UpperLeft},     {"UpperCenter", A::UpperCenter}, {"UpperRight", A::UpperRight},
        {"MiddleLeft", A::MiddleLeft},   {"MiddleCenter", A::MiddleCenter}, {"MiddleRight", A::MiddleRight},
        {"LowerLeft", A::LowerLeft},     {"LowerCenter", A::LowerCenter}, {"LowerRight", A::LowerRight}};
    for (auto& [n, a] : names)
        if (s == n) return a;
    return fallback;
}

// Absent fields keep the graphic's present values. A malformed colour does too, because the
// current colour is passed to ParseColor as its fallback.
void BindGraphic(Engine::Graphic& g, const Json& f) {
    if (auto c = f.find("color"); c != f.end() && c->is_string())
        g.SetColor(GeneratedPicture::ParseColor(c->get<std::string>(), g.color()));
    g.SetRaycastTarget(f.value("raycastTarget", g.raycastTarget()));
}

template <class T>
void RegisterOnce(const std::string& name, std::function<void(T&, const Json&)> bind) {
    // The first registration of a name wins; a later binding is dropped without a message.
    if (!Engine::ComponentRegistry::IsRegistered(name)) Engine::ComponentRegistry::Register<T>(name, std::move(bind));
}

} // namespace

void RegisterUiWidgetBindings() {
    RegisterOnce<Engine::RectTransform>("RectTransform", [](Engine::RectTransform& rt, const Json& f) {
        Engine::Vector2 v;
        // Taken before anchors, pivot and size change and written back after them, so the final
        // position is the one in the data, or the one held on entry, whatever those setters do to
        // it.
        Engine::Vector2 ap = rt.anchoredPosition();
        ReadVec2(f, "anchoredPosition", ap);
        if (ReadVec2(f, "anchorMin", v)) rt.SetAnchorMin(v);
        if (ReadVec2(f, "anchorMax", v)) rt.SetAnchorMax(v);
        if (ReadVec2(f, "pivot", v)) rt.SetPivot(v);
        if (ReadVec2(f, "sizeDelta", v)) rt.SetSizeDelta(v);
        rt.SetAnchoredPosition(ap);
        // Marks the position as laid out, so a parent canvas that takes its real size before this
        // object wakes keeps the anchored position instead of the raw local one.
        rt.SyncLayout();
    });
    RegisterOnce<Engine::Image>("Image", [](Engine::Image& img, const Json& f) {
        BindGraphic(img, f);
        // A present "sprite" that yields no picture still clears the image's sprite; only a
        // missing key leaves it alone.
        if (auto s = f.find("sprite"); s != f.end()) img.SetSprite(GeneratedPicture::FromJson(*s));
        // Only true has an effect; false does not undo a fill set earlier.
        if (f.value("filled", false)) img.SetFilled(true);
    });
    // A plain coloured (or, set in code, textured) rect: the shared dimming background.
    RegisterOnce<Engine::RawImage>("RawImage", [](Engine::RawImage& img, const Json& f) { BindGraphic(img, f); });
    RegisterOnce<Engine::Text>("Text", [](Engine::Text& t, const Json& f) {
        BindGraphic(t, f);
        // Overrides the shared graphic rule: text without this key stops being a raycast target,
        // while images keep their current setting.
        t.SetRaycastTarget(f.value("raycastTarget", false));
        t.SetText(f.value("text", t.text()));
        t.SetFontSize(f.value("fontSize", t.fontSize()));
        t.SetAlignment(ReadAnchor(f.value("alignment", std::string()), t.alignment()));
        t.SetBold(f.value("bold", t.bold()));
        t.SetWrap(f.value("wrap", t.wrap()));
        t.SetRichText(f.value("richText", t.richText()));
    });
    RegisterOnce<Engine::Button>("Button", [](Engine::Button& b, const Json& f) {
        b.SetInteractable(f.value("interactable", true));
        // Without an Image on the same object the target graphic stays as it was.
        if (auto* img = b.GetComponent<Engine::Image>()) b.SetTargetGraphic(img);
    });
    RegisterOnce<Engine::Canvas>("Canvas", [](Engine::Canvas& c, const Json& f) {
        // Missing canvas fields are reset to fixed defaults, not kept as in the Text binding; the
        // reference resolution alone is left untouched.
        c.SetSortingOrder(f.value("sortingOrder", 0));
        c.SetOverrideSorting(f.value("overrideSorting", false));
        Engine::Vector2 r;
        if (ReadVec2(f, "referenceResolution", r)) c.SetReferenceResolution(r);
        c.SetMatchWidthOrHeight(f.value("match", 0.5f));
    });
    RegisterOnce<Engine::CanvasGroup>("CanvasGroup", [](Engine::CanvasGroup& g, const Json& f) {
        g.SetAlpha(f.value("alpha", 1.f));
        g.SetInteractable(f.value("interactable", true));
        g.SetBlocksRaycasts(f.value("blocksRaycasts", true));
    });
    RegisterOnce<Engine::RectMask>("RectMask", std::function<void(Engine::RectMask&, const Json&)>());
}

namespace {
// The comma operator runs the registration and then yields true, so the constant exists to trigger
// the call.
const bool g_registered = (RegisterUiWidgetBindings(), true);
} // namespace

} // namespace Game::ZaltroTemplates::UI
