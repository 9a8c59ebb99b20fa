// Portal views on real GL (offscreen driver): pixels inside a portal's screen show the linked
// world, pixels outside show the camera's own world.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "PortalScene.h"
#include "platform/input/Screen.h"
#include "platform/render/RenderPipeline.h"
#include "support/GlTestContext.h"
#include "support/TestWorld.h"

using namespace Engine;
using namespace PortalTest;
using Engine::Testing::TestWorld;

namespace {
constexpr Color Green{0.1f, 0.9f, 0.2f, 1};
constexpr Color Yellow{0.95f, 0.9f, 0.1f, 1};

::testing::AssertionResult PixelIs(float x, float y, const Color& c) {
    auto p = Graphics::ReadPixel(nullptr, static_cast<int>(x), static_cast<int>(y));
    int r = static_cast<int>(std::lround(c.r * 255)), g = static_cast<int>(std::lround(c.g * 255)),
        b = static_cast<int>(std::lround(c.b * 255));
    if (std::abs(p.r - r) < 30 && std::abs(p.g - g) < 30 && std::abs(p.b - b) < 30) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << int(p.r) << "," << int(p.g) << ","
                                         << int(p.b) << ", expected " << r << "," << g << "," << b;
}
} // namespace

TEST(PortalView, EachScreenShowsTheWorldBehindItsLinkedPortal) {
    GR_REQUIRE_GL();
    TestWorld w;
    TwoWorlds s = BuildTwoWorlds();
    // From Monster, through b: Cop.
    w.Step();
    PixelRect r = ScreenRectOf(s.b, s.mainCam);
    ASSERT_GT(r.xMin, 40.f);
    ASSERT_LT(r.xMax, Screen::width() - 40.f);
    EXPECT_TRUE(PixelIs(r.cx(), r.cy(), CopColor));
    EXPECT_TRUE(PixelIs(r.xMin + 10, r.yMin + 10, CopColor));
    EXPECT_TRUE(PixelIs(r.xMax - 10, r.yMax - 10, CopColor));
    EXPECT_TRUE(PixelIs(r.xMin - 20, r.cy(), MonsterColor));
    EXPECT_TRUE(PixelIs(r.cx(), r.yMin - 30, MonsterColor));

    // From Cop, through a: Monster.
    s.PlaceCamera(CopOrigin, {0, 0, -10}, CopColor);
    w.Step();
    r = ScreenRectOf(s.a, s.mainCam);
    EXPECT_TRUE(PixelIs(r.cx(), r.cy(), MonsterColor));
    EXPECT_TRUE(PixelIs(r.xMax - 10, r.yMin + 10, MonsterColor));
    EXPECT_TRUE(PixelIs(r.xMax + 20, r.cy(), CopColor));
}

TEST(PortalView, ViewThroughTheScreenFollowsTheMainCamera) {
    GR_REQUIRE_GL();
    TestWorld w;
    TwoWorlds s = BuildTwoWorlds();
    // A green marker in Cop, 6 units behind portal a.
    const Vector3 marker = CopOrigin + Vector3(1, 2.5f, 6);
    Box(marker, {0.6f, 0.6f, 0.6f}, Green, "Marker");

    Vector3 firstSeen(0.f);
    for (Vector3 offset : {Vector3(0, 0, -10), Vector3(1.5f, 0.6f, -9)}) {
        SCOPED_TRACE(::testing::Message() << "camera offset " << offset.x << "," << offset.y << "," << offset.z);
        s.PlaceCamera(MonsterOrigin, offset, MonsterColor);
        w.Step();
        Vector3 seen = s.mainCam->WorldToScreenPoint(SeenThrough(s.b, marker));
        PixelRect r = ScreenRectOf(s.b, s.mainCam);
        ASSERT_TRUE(seen.x > r.xMin && seen.x < r.xMax && seen.y > r.yMin && seen.y < r.yMax);
        EXPECT_TRUE(PixelIs(seen.x, seen.y, Green));
        EXPECT_TRUE(PixelIs(seen.x - 40, seen.y, CopColor));
        if (offset.x == 0) {
            firstSeen = seen;
        } else {
            ASSERT_GT(glm::length(Vector2(seen - firstSeen)), 40.f) << "the marker moved across the screen";
            EXPECT_FALSE(PixelIs(firstSeen.x, firstSeen.y, Green)) << "nothing left where it was";
        }
    }
}

TEST(PortalView, ObjectsBetweenTheViewAndTheLinkedPortalAreCutAway) {
    GR_REQUIRE_GL();
    TestWorld w;
    TwoWorlds s = BuildTwoWorlds();
    // In Cop, between where a's camera stands and a itself: the oblique near plane removes it.
    Box(CopOrigin + Vector3(0, 2, -5), {3, 3, 0.5f}, Yellow, "Blocker");
    w.Step();
    PixelRect r = ScreenRectOf(s.b, s.mainCam);
    EXPECT_TRUE(PixelIs(r.cx(), r.cy(), CopColor));

    // Control: with the plain projection forced (limit beyond any distance) the blocker shows.
    s.a->nearClipLimit = 1000.f;
    w.Step();
    EXPECT_TRUE(PixelIs(r.cx(), r.cy(), Yellow));
}

TEST(PortalView, ScreenStaysWholeWithTheCameraAlmostTouchingIt) {
    GR_REQUIRE_GL();
    TestWorld w;
    TwoWorlds s = BuildTwoWorlds();
    // 0.1 before b's plane, nearer than the main camera's near plane (0.3): without the thickened
    // screen the view would cut through it and show Monster behind it.
    s.PlaceCamera(MonsterOrigin, {0, 0, -3}, MonsterColor);
    w.Step();
    s.PlaceCamera(MonsterOrigin, {0, 0, -0.1f}, MonsterColor);
    w.Step();
    EXPECT_TRUE(PixelIs(Screen::width() / 2.f, Screen::height() / 2.f, CopColor));
    EXPECT_TRUE(s.b->camFacingSameDirAsPortal());
}

TEST(PortalView, HiddenLinkedScreenLeavesTheOwnWorldVisible) {
    GR_REQUIRE_GL();
    TestWorld w;
    TwoWorlds s = BuildTwoWorlds();
    s.b->TogglePortalMesh(false);
    long before = RenderStats::cameraRenders();
    w.Step();
    EXPECT_EQ(RenderStats::cameraRenders() - before, 1) << "only the main camera";
    PixelRect r = ScreenRectOf(s.b, s.mainCam);
    EXPECT_TRUE(PixelIs(r.cx(), r.cy(), MonsterColor));
}
