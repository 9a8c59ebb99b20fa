#include <gtest/gtest.h>

#include "GameplayRig.h"
#include "platform/render/RenderPipeline.h"
#include "platform/vcam/VirtualCamera.h"
#include "portals/Portal.h"
#include "support/GlTestContext.h"

using namespace GameplayTest;

// Real GL: the armed gate's portals show the worlds they are linked to. The active world is all
// red, every other world all blue, so a pixel tells which world it shows.
TEST(WorldsView, ArmedGateShowsTheLinkedWorldsAndTheRoadAroundShowsTheActiveOne) {
    GR_REQUIRE_GL();
    LevelData d = StraightLevel(400, {60, 160, 260});
    d.startWorld = Worlds::Cop;
    for (auto& w : d.worlds) {
        Color c = w.world == Worlds::Cop ? Color(0.9f, 0.1f, 0.1f) : Color(0.1f, 0.1f, 0.9f);
        w.ground = w.road = w.skyTop = w.skyBottom = c;
    }
    Rig rig(d);
    Camera::main()->SetClearFlags(CameraClearFlags::SolidColor);
    Camera::main()->SetBackgroundColor(Color(0.9f, 0.1f, 0.1f));
    for (auto& w : rig.multi->AllWorlds()) w->_playerSplineController->follow = false;
    rig.PlaceAll(48);
    rig.world.RunFor(1.0); // the camera brain settles behind the parked vehicle
    auto* gate = rig.Active()->PortalsOnWorld[0].Get();
    ASSERT_TRUE(gate->IsScanning());
    auto probe = [](Vector3 world) {
        Vector3 p = Camera::main()->WorldToScreenPoint(world);
        return Graphics::ReadPixel(nullptr, static_cast<int>(p.x), static_cast<int>(p.y));
    };
    for (Core::Portal* portal : {gate->LeftPortal(), gate->RightPortal()}) {
        auto px = probe(portal->transform()->position() + Vector3(0, 0.6f, 0));
        EXPECT_GT(px.b, px.r + 40) << "a portal shows its linked (blue) world: " << int(px.r) << "," << int(px.g) << "," << int(px.b);
        EXPECT_NE(portal->LinkedPortal()->PortalWorld.Get(), static_cast<Component*>(rig.Active()));
    }
    // With the gate disarmed the same spots show the active world behind the screens.
    gate->TogglePortalScanning(false);
    rig.world.Step(2);
    for (Core::Portal* portal : {gate->LeftPortal(), gate->RightPortal()}) {
        auto px = probe(portal->transform()->position() + Vector3(0, 0.6f, 0));
        EXPECT_GT(px.r, px.b + 40) << "no screen, the red world: " << int(px.r) << "," << int(px.g) << "," << int(px.b);
    }
    auto road = probe(rig.Active()->_playerSplineController->spline->PositionAt(54) + Vector3(0, 0.02f, 0));
    EXPECT_GT(road.r, road.b + 40) << "the road before the gate is the active (red) world";
}

// Real GL: a door shows the sky of the world it leads to, not a flat colour. Every other world
// has a blue-to-green gradient sky, which at the horizon is half blue and half green; a flat
// clear with the sky's bottom colour would read pure blue.
TEST(WorldsView, ADoorShowsTheLinkedWorldsOwnSky) {
    GR_REQUIRE_GL();
    LevelData d = StraightLevel(400, {60, 160, 260});
    d.startWorld = Worlds::Cop;
    for (auto& w : d.worlds) {
        w.ground = w.road = Color(0.05f, 0.05f, 0.05f);
        if (w.world == Worlds::Cop) {
            w.skyTop = w.skyBottom = Color(0.9f, 0.1f, 0.1f);
        } else {
            w.skyBottom = Color(0.f, 0.f, 1.f);
            w.skyTop = Color(0.f, 1.f, 0.f);
        }
    }
    Rig rig(d);
    for (auto& w : rig.multi->AllWorlds()) w->_playerSplineController->follow = false;
    rig.PlaceAll(48);
    rig.world.RunFor(1.0);
    auto* gate = rig.Active()->PortalsOnWorld[0].Get();
    ASSERT_TRUE(gate->IsScanning());
    // A driver's eye in front of the gate, looking level down the road: the upper part of each
    // door looks over the linked world's horizon.
    Camera::main()->GetComponent<CameraBrain>()->SetEnabled(false);
    Transform* eye = Camera::main()->transform();
    eye->SetPosition(gate->transform()->position() - gate->transform()->forward() * 9.f + Vector3(0, 1.2f, 0));
    eye->SetRotation(gate->transform()->rotation());
    rig.world.Step(2);
    for (Core::Portal* portal : {gate->LeftPortal(), gate->RightPortal()}) {
        // High in the door, where the view through it is sky.
        Vector3 p = Camera::main()->WorldToScreenPoint(portal->transform()->position() + Vector3(0, 1.2f, 0));
        auto px = Graphics::ReadPixel(nullptr, static_cast<int>(p.x), static_cast<int>(p.y));
        EXPECT_GT(px.g, 60) << "the linked world's gradient sky: " << int(px.r) << "," << int(px.g) << "," << int(px.b);
        EXPECT_GT(px.b, 60) << int(px.r) << "," << int(px.g) << "," << int(px.b);
        EXPECT_LT(px.r, 40) << "not the active (red) world's sky";
    }
}
