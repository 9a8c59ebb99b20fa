#pragma once
// Two hand-placed worlds for portal tests and benchmarks: world "Cop" around the origin and world
// "Monster" around x = 100, each a solid colour (backdrop wall and camera background). Portal `a`
// stands in Cop at (0, 2, 0), portal `b` in Monster at (100, 2, 0); both face +Z and are linked to
// each other. The main camera starts in Monster, 10 units before `b`, looking through it.
#include <cmath>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "portals/MainCamera.h"
#include "portals/Portal.h"
#include "portals/PortalBuilder.h"

namespace PortalTest {

inline constexpr Engine::Color CopColor{0.9f, 0.2f, 0.2f, 1};
inline constexpr Engine::Color MonsterColor{0.2f, 0.3f, 0.9f, 1};
inline const Engine::Vector3 CopOrigin{0, 0, 0};
inline const Engine::Vector3 MonsterOrigin{100, 0, 0};

inline Engine::GameObject* Box(const Engine::Vector3& pos, const Engine::Vector3& scale, const Engine::Color& c,
                               const char* name = "Box") {
    auto* go = Engine::CreatePrimitive(Engine::PrimitiveType::Cube, name);
    go->transform()->SetPosition(pos);
    go->transform()->SetLocalScale(scale);
    auto m = std::make_shared<Engine::Material>("Unlit/Color");
    m->SetColor(c);
    go->GetComponent<Engine::MeshRenderer>()->SetMaterial(m);
    return go;
}

struct TwoWorlds {
    Engine::Camera* mainCam = nullptr;
    Core::MainCamera* driver = nullptr;
    Core::Portal* a = nullptr; // in Cop
    Core::Portal* b = nullptr; // in Monster

    // Puts the main camera in a world, `offset` from that world's portal, looking along +Z.
    void PlaceCamera(const Engine::Vector3& worldOrigin, const Engine::Vector3& offset, const Engine::Color& sky) const {
        mainCam->transform()->SetPosition(worldOrigin + Engine::Vector3(0, 2, 0) + offset);
        mainCam->transform()->SetRotation(Engine::Quaternion(1, 0, 0, 0));
        mainCam->SetBackgroundColor(sky);
    }
};

struct TwoWorldsOptions {
    int recursionLimit = 5;
    bool showScreens = true;
    bool handToMainCamera = true;
};

inline TwoWorlds BuildTwoWorlds(const TwoWorldsOptions& o = {}) {
    using namespace Engine;
    TwoWorlds w;
    auto* camGo = CreateGameObject("Main Camera");
    camGo->SetTag("MainCamera");
    w.mainCam = camGo->AddComponent<Camera>();
    w.mainCam->SetClearFlags(CameraClearFlags::SolidColor);
    w.driver = camGo->AddComponent<Core::MainCamera>();
    w.PlaceCamera(MonsterOrigin, {0, 0, -10}, MonsterColor);

    Box(CopOrigin + Vector3(0, 2, 30), {60, 60, 1}, CopColor, "Cop Backdrop");
    Box(MonsterOrigin + Vector3(0, 2, 30), {60, 60, 1}, MonsterColor, "Monster Backdrop");

    Core::PortalSettings s;
    s.clearFlags = CameraClearFlags::SolidColor;
    s.recursionLimit = o.recursionLimit;
    s.name = "Cop Portal";
    s.position = CopOrigin + Vector3(0, 2, 0);
    s.background = CopColor;
    w.a = Core::CreatePortal(s);
    s.name = "Monster Portal";
    s.position = MonsterOrigin + Vector3(0, 2, 0);
    s.background = MonsterColor;
    w.b = Core::CreatePortal(s);
    w.a->SetPortalWorld(nullptr, "Cop");
    w.b->SetPortalWorld(nullptr, "Monster");
    w.a->SetLinkedPortal(w.b, true);
    if (o.showScreens) {
        w.a->TogglePortalMesh(true);
        w.b->TogglePortalMesh(true);
    }
    if (o.handToMainCamera) w.driver->GetPortals({w.a, w.b});
    return w;
}

// Pixel rectangle of a portal's screen (its plane, before thickening) as the camera sees it.
struct PixelRect {
    float xMin, xMax, yMin, yMax;
    float cx() const { return (xMin + xMax) * 0.5f; }
    float cy() const { return (yMin + yMax) * 0.5f; }
};
inline PixelRect ScreenRectOf(const Core::Portal* p, const Engine::Camera* cam, float halfW = 2, float halfH = 2) {
    PixelRect r{1e9f, -1e9f, 1e9f, -1e9f};
    for (float sx : {-1.f, 1.f})
        for (float sy : {-1.f, 1.f}) {
            Engine::Vector3 v = cam->WorldToScreenPoint(p->transform()->TransformPoint({sx * halfW, sy * halfH, 0}));
            r.xMin = std::min(r.xMin, v.x);
            r.xMax = std::max(r.xMax, v.x);
            r.yMin = std::min(r.yMin, v.y);
            r.yMax = std::max(r.yMax, v.y);
        }
    return r;
}

// Where a point of the linked portal's world appears when seen through `through` (the portal
// whose screen shows that world): the point carried into `through`'s world.
inline Engine::Vector3 SeenThrough(const Core::Portal* through, const Engine::Vector3& pointBehindLinked) {
    const Core::Portal* linked = through->LinkedPortal();
    return through->transform()->TransformPoint(linked->transform()->InverseTransformPoint(pointBehindLinked));
}

} // namespace PortalTest
