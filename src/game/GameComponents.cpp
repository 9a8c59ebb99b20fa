#include "game/GameComponents.h"

#include <string>

#include "game/ConfettiBehaviour.h"
#include "game/CrossfadeBehaviour.h"
#include "game/GameController.h"
#include "game/InGameController.h"
#include "game/LevelBehaviour.h"
#include "game/SceneFields.h"
#include "game/StraightTrackLevel.h"
#include "platform/render/Camera.h"
#include "platform/render/Effects.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace Game::Scripts::Controllers {

using Engine::ComponentRegistry;
using Engine::Json;
namespace F = Helpers::SceneFields;

namespace {

template <class T>
void RegisterEngineType(const std::string& name, std::function<void(T&, const Json&)> bind) {
    if (ComponentRegistry::IsRegistered(name)) return;
    ComponentRegistry::Register<T>(name, std::move(bind));
}

Engine::TextAnchor AnchorFromName(const std::string& name, Engine::TextAnchor fallback) {
    static const char* names[] = {"UpperLeft",  "UpperCenter",  "UpperRight",  "MiddleLeft", "MiddleCenter",
                                  "MiddleRight", "LowerLeft", "LowerCenter", "LowerRight"};
    for (int i = 0; i < 9; ++i)
        if (name == names[i]) return static_cast<Engine::TextAnchor>(i);
    return fallback;
}

// Widgets use the same field names as the screens' widget bindings (whichever registers first
// serves both): colours as "#RRGGBB[AA]", canvases' "match".
void BindGraphic(Engine::Graphic& g, const Json& f, bool raycastDefault) {
    g.SetColor(F::Color(f, "color", g.color()));
    g.SetRaycastTarget(F::Bool(f, "raycastTarget", raycastDefault));
}

void RegisterEngineTypes() {
    RegisterEngineType<Engine::Canvas>("Canvas", [](Engine::Canvas& c, const Json& f) {
        c.SetSortingOrder(F::Int(f, "sortingOrder", 0));
        c.SetOverrideSorting(F::Bool(f, "overrideSorting", false));
        c.SetReferenceResolution(F::Vec2(f, "referenceResolution", c.referenceResolution()));
        c.SetMatchWidthOrHeight(F::Float(f, "match", 0.5f));
    });
    RegisterEngineType<Engine::CanvasGroup>("CanvasGroup", [](Engine::CanvasGroup& g, const Json& f) {
        g.SetAlpha(F::Float(f, "alpha", 1));
        g.SetInteractable(F::Bool(f, "interactable", true));
        g.SetBlocksRaycasts(F::Bool(f, "blocksRaycasts", true));
    });
    RegisterEngineType<Engine::RectTransform>("RectTransform", [](Engine::RectTransform& r, const Json& f) {
        Engine::Vector2 anchored = F::Vec2(f, "anchoredPosition", r.anchoredPosition());
        r.SetAnchorMin(F::Vec2(f, "anchorMin", r.anchorMin()));
        r.SetAnchorMax(F::Vec2(f, "anchorMax", r.anchorMax()));
        r.SetPivot(F::Vec2(f, "pivot", r.pivot()));
        r.SetSizeDelta(F::Vec2(f, "sizeDelta", r.sizeDelta()));
        r.SetAnchoredPosition(anchored);
        r.SyncLayout();
    });
    RegisterEngineType<Engine::Image>("Image", [](Engine::Image& i, const Json& f) { BindGraphic(i, f, true); });
    RegisterEngineType<Engine::Text>("Text", [](Engine::Text& t, const Json& f) {
        BindGraphic(t, f, false);
        t.SetText(F::String(f, "text", t.text()));
        t.SetFontSize(F::Float(f, "fontSize", t.fontSize()));
        t.SetAlignment(AnchorFromName(F::String(f, "alignment"), t.alignment()));
        t.SetBold(F::Bool(f, "bold", t.bold()));
        t.SetWrap(F::Bool(f, "wrap", t.wrap()));
        t.SetRichText(F::Bool(f, "richText", t.richText()));
    });
    RegisterEngineType<Engine::Camera>("Camera", [](Engine::Camera& c, const Json& f) {
        c.SetFieldOfView(F::Float(f, "fieldOfView", c.fieldOfView()));
        c.SetNearClipPlane(F::Float(f, "nearClipPlane", c.nearClipPlane()));
        c.SetFarClipPlane(F::Float(f, "farClipPlane", c.farClipPlane()));
        c.SetDepth(F::Float(f, "depth", c.depth()));
        std::string clear = F::String(f, "clearFlags");
        if (clear == "Skybox") c.SetClearFlags(Engine::CameraClearFlags::Skybox);
        else if (clear == "SolidColor") c.SetClearFlags(Engine::CameraClearFlags::SolidColor);
        c.SetBackgroundColor(F::Color(f, "backgroundColor", c.backgroundColor()));
    });
    RegisterEngineType<Engine::ParticleSystem>("ParticleSystem", [](Engine::ParticleSystem& p, const Json& f) {
        p.main.duration = F::Float(f, "duration", p.main.duration);
        p.main.loop = F::Bool(f, "loop", p.main.loop);
        p.main.startLifetime = F::Float(f, "startLifetime", p.main.startLifetime);
        p.main.startSpeed = F::Float(f, "startSpeed", p.main.startSpeed);
        p.main.startSize = F::Float(f, "startSize", p.main.startSize);
        p.main.startColor = F::Color(f, "startColor", p.main.startColor);
        p.main.gravity = F::Float(f, "gravity", p.main.gravity);
        p.main.playOnAwake = F::Bool(f, "playOnAwake", p.main.playOnAwake);
        p.rateOverTime = F::Float(f, "rateOverTime", p.rateOverTime);
        p.coneAngle = F::Float(f, "coneAngle", p.coneAngle);
        p.endColor = F::Color(f, "endColor", p.endColor);
        auto bursts = f.find("bursts");
        if (bursts != f.end() && bursts->is_array()) {
            p.bursts.clear();
            for (auto& b : *bursts)
                if (b.is_object()) p.bursts.push_back({F::Float(b, "time", 0), F::Int(b, "count", 10)});
        }
    });
}

} // namespace

void RegisterGameComponents() {
    ComponentRegistry::Register<GameController>("GameController");
    ComponentRegistry::Register<InGameController>("InGameController");
    ComponentRegistry::Register<LevelBehaviour>("LevelBehaviour");
    ComponentRegistry::Register<StraightTrackLevel>("StraightTrackLevel");
    ComponentRegistry::Register<Helpers::CrossfadeBehaviour>("CrossfadeBehaviour");
    ComponentRegistry::Register<Helpers::ConfettiBehaviour>("ConfettiBehaviour");
    RegisterEngineTypes();
}

} // namespace Game::Scripts::Controllers
