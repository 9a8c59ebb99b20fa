/*
 * Connects component names in the template files to C++ types and to functions that copy JSON
 * fields into them. RegisterTemplateComponents first offers the engine widgets, each skipped if
 * its name is taken, then registers the template screens once per process. The Read helpers share
 * one rule: a field that is missing or of the wrong type raises no error, and the caller's
 * fallback or present value stands. A template therefore needs to list only the fields it changes.
 */
#include "screens/template/TemplateComponents.h"

#include "analytics/ZalAnalyticsController.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "screens/template/IDFAAuthorizationOverlay.h"
#include "screens/template/TemplateOverlays.h"
#include "screens/template/ZalButton.h"

namespace Game::ZaltroTemplates {

namespace {

using Engine::ComponentRegistry;
using Engine::Json;

template <class T>
void RegisterOnce(const std::string& name, std::function<void(T&, const Json&)> bind) {
    // A name registered earlier keeps its own binding function, and the one passed here is
    // dropped. This also makes repeated calls of RegisterWidgets harmless.
    if (!ComponentRegistry::IsRegistered(name)) ComponentRegistry::Register<T>(name, std::move(bind));
}

// Accepts only an array of exactly two numbers. On failure out is left untouched, which the
// RectTransform binding relies on for its position.
bool ReadVec2(const Json& f, const char* key, Engine::Vector2& out) {
    auto it = f.find(key);
    if (it == f.end() || !it->is_array() || it->size() != 2 || !(*it)[0].is_number() || !(*it)[1].is_number())
        return false;
    out = {(*it)[0].get<float>(), (*it)[1].get<float>()};
    return true;
}

// "#RRGGBB" or "#RRGGBBAA"; anything else keeps `fallback`.
Engine::Color ReadColor(const Json& f, const char* key, Engine::Color fallback) {
    auto it = f.find(key);
    if (it == f.end() || !it->is_string()) return fallback;
    std::string s = it->get<std::string>();
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return fallback;
    // Reads two hex digits at position i and scales 0..255 to 0..1. For "#FF8000" the pairs at 1,
    // 3 and 5 give 1, 128/255 (about 0.5) and 0, and alpha is 1; "#FF800080" also reads the pair
    // at 7, for an alpha of about 0.5.
    auto hex = [&s](size_t i) { return std::stoi(s.substr(i, 2), nullptr, 16) / 255.0f; };
    // std::stoi throws for a pair such as "GG"; the catch turns that into the fallback, so a bad
    // color does not stop the template from loading.
    try {
        return {hex(1), hex(3), hex(5), s.size() == 9 ? hex(7) : 1.0f};
    } catch (const std::exception&) {
        return fallback;
    }
}

bool ReadBool(const Json& f, const char* key, bool fallback) {
    auto it = f.find(key);
    return it != f.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

Engine::TextAnchor ReadAnchor(const Json& f, Engine::TextAnchor fallback) {
    // The position in this list is cast straight to TextAnchor, so the order must match the enum:
    // "MiddleCenter" is entry 4 and becomes value 4. Names are compared exactly, including case.
    static const char* names[] = {"UpperLeft",   "UpperCenter", "UpperRight",  "MiddleLeft", "MiddleCenter",
                                  "MiddleRight", "LowerLeft",   "LowerCenter", "LowerRight"};
    auto it = f.find("alignment");
    if (it == f.end() || !it->is_string()) return fallback;
    for (int i = 0; i < 9; ++i)
        if (it->get<std::string>() == names[i]) return static_cast<Engine::TextAnchor>(i);
    return fallback;
}

// The engine widgets of the templates, with the field names the game's other screens use.
void RegisterWidgets() {
    RegisterOnce<Engine::Canvas>("Canvas", [](Engine::Canvas& c, const Json& f) {
        // Only a JSON integer is taken: 2 sets the order, while 2.0 counts as a float and is
        // ignored.
        if (auto it = f.find("sortingOrder"); it != f.end() && it->is_number_integer()) c.SetSortingOrder(it->get<int>());
        Engine::Vector2 v;
        if (ReadVec2(f, "referenceResolution", v)) c.SetReferenceResolution(v);
        if (auto it = f.find("match"); it != f.end() && it->is_number()) c.SetMatchWidthOrHeight(it->get<float>());
    });
    RegisterOnce<Engine::RectTransform>("RectTransform", [](Engine::RectTransform& r, const Json& f) {
        // The present position is saved before the anchors, pivot and size are set, and is written
        // back after them. The rect thus ends at the template's position, or at its old one if the
        // key is missing, whatever the other setters do to it.
        Engine::Vector2 v, anchored = r.anchoredPosition();
        ReadVec2(f, "anchoredPosition", anchored);
        if (ReadVec2(f, "anchorMin", v)) r.SetAnchorMin(v);
        if (ReadVec2(f, "anchorMax", v)) r.SetAnchorMax(v);
        if (ReadVec2(f, "pivot", v)) r.SetPivot(v);
        if (ReadVec2(f, "sizeDelta", v)) r.SetSizeDelta(v);
        r.SetAnchoredPosition(anchored);
        // Runs last so that the layout is brought up to date with all the values set above.
        r.SyncLayout();
    });
    RegisterOnce<Engine::Image>("Image", [](Engine::Image& i, const Json& f) {
        i.SetColor(ReadColor(f, "color", i.color()));
        i.SetRaycastTarget(ReadBool(f, "raycastTarget", true));
    });
    RegisterOnce<Engine::Text>("Text", [](Engine::Text& t, const Json& f) {
        t.SetColor(ReadColor(f, "color", t.color()));
        // Without the field a text does not take taps, while an image does. These two defaults are
        // fixed and override what the widget had, unlike color, bold or wrap, which keep their
        // present values.
        t.SetRaycastTarget(ReadBool(f, "raycastTarget", false));
        if (auto it = f.find("text"); it != f.end() && it->is_string()) t.SetText(it->get<std::string>());
        if (auto it = f.find("fontSize"); it != f.end() && it->is_number()) t.SetFontSize(it->get<float>());
        t.SetAlignment(ReadAnchor(f, t.alignment()));
        t.SetBold(ReadBool(f, "bold", t.bold()));
        t.SetWrap(ReadBool(f, "wrap", t.wrap()));
        t.SetRichText(ReadBool(f, "richText", t.richText()));
    });
    RegisterOnce<Engine::Button>("Button", [](Engine::Button& b, const Json& f) {
        b.SetInteractable(ReadBool(f, "interactable", true));
    });
}

} // namespace

void RegisterTemplateComponents() {
    using namespace UI::Common;
    // Runs on every call, outside the once-only block, because each widget checks for its own
    // name.
    RegisterWidgets();
    // Once per process: a name is registered once (the registry reports a second registration).
    static const bool registered = [] {
        ComponentRegistry::Register<ZalButton>("ZalButton", std::function<void(ZalButton&, const Json&)>(
                                                                [](ZalButton& b, const Json& f) {
                                                                    b.SetInteractable(ReadBool(f, "interactable", true));
                                                                }));
        // The types from here on are registered without a binding function, unlike ZalButton,
        // which reads "interactable" from its JSON.
        ComponentRegistry::Register<IDFAAuthorizationOverlay>("IDFAAuthorizationOverlay");
        ComponentRegistry::Register<UpdateRequiredPopup>("UpdateRequiredPopup");
        ComponentRegistry::Register<NoInternetOverlay>("NoInternetOverlay");
        ComponentRegistry::Register<ConsentOverlay>("ConsentOverlay");
        ComponentRegistry::Register<LoadingOverlay>("LoadingOverlay");
        ComponentRegistry::Register<UI::Ad::AdsNotReadyOverlay>("AdsNotReadyOverlay");
        ComponentRegistry::Register<ZaltroAnalytics::ZalAnalyticsController>("ZalAnalyticsController");
        return true;
    }();
    (void)registered;
}

} // namespace Game::ZaltroTemplates
