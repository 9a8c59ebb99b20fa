#include <gtest/gtest.h>

#include "GameplayRig.h"
#include "platform/render/RenderPipeline.h"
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
