// Portal rendering without GL: camera renders counted by the null renderer, the portal camera's
// placement and projection, the view texture, screen protection and the screen-box maths.
#include <gtest/gtest.h>

#include <cmath>

#include "PortalScene.h"
#include "platform/core/Debug.h"
#include "platform/input/Screen.h"
#include "platform/render/Effects.h"
#include "platform/render/RenderPipeline.h"
#include "platform/render/Texture.h"
#include "portals/CameraUtility.h"
#include "support/TestWorld.h"

using namespace Engine;
using namespace PortalTest;
using Engine::Testing::TestWorld;

namespace {
// Steps the world once and reads the counter kept for that frame alone. The count includes the
// main camera, so 1 means no portal rendered and 2 means one portal view was drawn.
long RendersOfOneFrame(TestWorld& w) {
    w.Step();
    return RenderStats::frame().cameraRenders;
}
// Projects a world point by hand, so a test can ask what a given projection would clip. The divide
// by w needs a point off the camera's own plane, where w is 0.
Vector3 Ndc(const Matrix4x4& proj, const Matrix4x4& view, const Vector3& world) {
    Vector4 c = proj * view * Vector4(world, 1.f);
    return Vector3(c) / c.w;
}
} // namespace

// Screens are left unshown here so the state straight after creation can be checked before
// TogglePortalMesh changes it.
TEST(PortalRender, SetUpLinkingLabelsAndActivation) {
    TestWorld w;
    TwoWorlds s = BuildTwoWorlds({.showScreens = false});
    // A new portal: camera disabled, screen hidden but set to show the view texture.
    EXPECT_FALSE(s.a->portalCam()->enabled());
    EXPECT_EQ(s.a->playerCam(), s.mainCam);
    EXPECT_FALSE(s.a->IsMeshActive);
    EXPECT_FALSE(s.a->screen->enabled());
    EXPECT_EQ(s.a->screen->material()->GetInt("displayMask"), 1);

    EXPECT_EQ(s.b->LinkedPortal(), s.a) << "linked both ways";
    // Each label names the world the portal leads to, not the one it stands in: a stands in Cop
    // and reads "Monster".
    EXPECT_EQ(s.a->label()->text(), "Monster");
    EXPECT_EQ(s.b->label()->text(), "Cop");

    s.a->TogglePortalMesh(true);
    EXPECT_TRUE(s.a->IsMeshActive);
    EXPECT_TRUE(s.a->screen->enabled());

    s.a->PortalIndex = 2;
    // Start values that no correct call would pass, so an event that never fires fails the checks
    // below.
    Core::Portal* passedTo = nullptr;
    int passedIndex = -1;
    s.a->PassTroughTo.Subscribe([&](Core::Portal* p, int i) { passedTo = p; passedIndex = i; });
    // Has to exist before ActivatePortal, because it can only hold what is logged during its
    // lifetime.
    LogCapture log;
    s.a->ActivatePortal();
    // The event carries the linked portal but the activated portal's own index: a is activated, b
    // arrives, together with the 2 set on a.
    EXPECT_EQ(passedTo, s.b);
    EXPECT_EQ(passedIndex, 2);
    EXPECT_TRUE(log.Contains("Cop Portal///portal activated"));
}

// The side is the sign of the distance along the portal's normal, with 0 for a point exactly on
// the plane. The plane is endless: x = 5 lies outside the 4 wide screen and still gets a side.
TEST(PortalRender, SidesOfThePortalPlane) {
    TestWorld w;
    TwoWorlds s = BuildTwoWorlds();
    EXPECT_EQ(s.a->SideOfPortal({0, 2, 3}), 1);
    EXPECT_EQ(s.a->SideOfPortal({5, -1, -0.5f}), -1);
    EXPECT_EQ(s.a->SideOfPortal({3, 7, 0}), 0);
    EXPECT_TRUE(s.a->SameSideOfPortal({0, 0, 1}, {9, 9, 9}));
    EXPECT_FALSE(s.a->SameSideOfPortal({0, 0, 1}, {0, 0, -1}));
}

// A portal's view is drawn on its linked portal's screen, so whether a renders depends on b's
// screen. With the camera in Monster only b is in sight; a's screen is far off in Cop, so b has no
// reason to render and the full count is 2, not 3.
TEST(PortalRender, OnlyPortalsWhoseLinkedScreenIsShownAndSeenCostARender) {
    struct Case {
        const char* what;
        bool hideLinkedScreen, turnAway, resetList, destroyFirst;
        long renders; // main camera included
    } cases[] = {
        {"b seen, shows a's view", false, false, false, false, 2},
        {"b hidden: a renders nothing, even with its own screen shown", true, false, false, false, 1},
        {"b outside the view", false, true, false, false, 1},
        {"no portals handed over", false, false, true, false, 1},
        {"the level's portals destroyed", false, false, false, true, 1},
    };
    // Every case gets its own world, since hiding, turning and destroying would otherwise carry
    // over into the next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestWorld w;
        TwoWorlds s = BuildTwoWorlds();
        if (c.hideLinkedScreen) s.b->TogglePortalMesh(false);
        if (c.turnAway) s.mainCam->transform()->SetEulerAngles({0, 180, 0});
        if (c.resetList) s.driver->ResetPortals();
        // Only a is destroyed, and the driver's list is not reset first, so the frame has to cope
        // with a portal that went away after being handed over.
        if (c.destroyFirst) Destroy(s.a->gameObject());
        EXPECT_EQ(RendersOfOneFrame(w), c.renders);
        // A second frame catches state left by the first, such as a screen or a list entry that
        // changes what is rendered next time.
        EXPECT_EQ(RendersOfOneFrame(w), c.renders) << "the same every frame";
    }
}

TEST(PortalRender, RecursionRendersDeepestFirstAndStopsWhenTheLinkedScreenIsNotSeen) {
    {
        SCOPED_TRACE("linked screen never visible through this one: one view, k = 4");
        TestWorld w;
        TwoWorlds s = BuildTwoWorlds({.recursionLimit = 5});
        EXPECT_EQ(RendersOfOneFrame(w), 2);
        // startIndex is the first view index rendered and the last is recursionLimit - 1, so the
        // number of views is the limit minus startIndex: 5 - 4 = 1.
        EXPECT_EQ(s.a->startIndex(), 4);
        // The one view is taken from where the main camera stands relative to b, next to a.
        EXPECT_NEAR(glm::length(s.a->portalCamPos() - Vector3(0, 2, -10)), 0.f, 1e-4f);
    }
    // Going through the pair moves the view back by the 5 units between a and b. With the main
    // camera at z = 0 and a limit of 3, a's camera renders from z = -15, then -10, then -5.
    // Deepest comes first because each shallower view shows the result of the one before it on b's
    // screen.
    for (int limit : {1, 3, 5}) {
        SCOPED_TRACE(::testing::Message() << "b right behind a in one world, recursionLimit " << limit);
        TestWorld w;
        auto* cam = CreateGameObject("Main Camera");
        cam->SetTag("MainCamera");
        auto* mainCam = cam->AddComponent<Camera>();
        auto* driver = cam->AddComponent<Core::MainCamera>();
        Core::PortalSettings ps;
        ps.recursionLimit = limit;
        ps.position = {0, 0, 5};
        Core::Portal* a = Core::CreatePortal(ps);
        ps.position = {0, 0, 10};
        Core::Portal* b = Core::CreatePortal(ps);
        a->SetLinkedPortal(b, true);
        a->TogglePortalMesh(true);
        b->TogglePortalMesh(true);
        // Only a is handed over, so any views of b's own would not blur the count: the total is
        // the main camera plus a's recursion levels.
        driver->GetPortals({a});
        EXPECT_EQ(RendersOfOneFrame(w), 1 + limit) << "b is seen through a at every depth";
        EXPECT_EQ(a->startIndex(), 0);
        // The last render (k = limit - 1) is the shallowest view: a's camera where the main camera
        // stands relative to b, i.e. 5 units behind the main camera.
        EXPECT_NEAR(a->portalCamPos().z, mainCam->transform()->position().z - 5.f, 1e-4f);
        EXPECT_EQ(b->screen->material()->GetInt("displayMask"), 1) << "shown again after the deepest view";
        EXPECT_EQ(a->screen->shadowCastingMode(), ShadowCastingMode::On) << "own screen back to normal";
    }
    {
        SCOPED_TRACE("b turned 20 degrees, 10 behind a: each level turns the view until b drops out");
        TestWorld w;
        auto* camGo = CreateGameObject("Main Camera");
        camGo->SetTag("MainCamera");
        auto* mainCam = camGo->AddComponent<Camera>();
        auto* driver = camGo->AddComponent<Core::MainCamera>();
        Core::PortalSettings ps;
        ps.position = {0, 0, 5};
        Core::Portal* a = Core::CreatePortal(ps);
        ps.position = {0, 0, 15};
        ps.rotation = EulerToQuat({0, 20, 0});
        Core::Portal* b = Core::CreatePortal(ps);
        a->SetLinkedPortal(b, true);
        a->TogglePortalMesh(true);
        b->TogglePortalMesh(true);
        driver->GetPortals({a});
        w.Step(); // screens get their depth
        // The main camera plus two levels. The limit is not what stops it here: startIndex 3 with
        // two views means the last index is 4.
        EXPECT_EQ(RendersOfOneFrame(w), 1 + 2);
        EXPECT_EQ(a->startIndex(), 3);
        // A probe camera at the first two levels' poses: b overlaps a from the first, not the second.
        auto* probe = CreateGameObject("Probe")->AddComponent<Camera>();
        probe->SetEnabled(false);
        // Takes a pose relative to b to the same pose relative to a. Each further multiplication
        // goes one level deeper; with b turned by 20 degrees the view's heading becomes -20, then
        // -40 degrees.
        const Matrix4x4 through = a->transform()->localToWorldMatrix() * b->transform()->worldToLocalMatrix();
        Matrix4x4 m = mainCam->transform()->localToWorldMatrix();
        bool seen[2];
        // Repeats the portal's own walk from outside, so the expected two levels rest on geometry
        // and not just on a count. Column 3 of a glm matrix is the translation, and quat_cast
        // needs a pure rotation, so the transforms used here must carry no scale.
        for (bool& s : seen) {
            m = through * m;
            probe->transform()->SetPosition(Vector3(m[3]));
            probe->transform()->SetRotation(glm::quat_cast(glm::mat3(m)));
            s = CameraUtility::BoundsOverlap(a->screenMeshFilter(), b->screenMeshFilter(), probe);
        }
        // Seeing b from the first pose calls for a second view; not seeing it from the second pose
        // ends the recursion there, which gives the two views counted above.
        EXPECT_TRUE(seen[0]);
        EXPECT_FALSE(seen[1]);
    }
}

TEST(PortalRender, ObliqueNearPlaneOnlyWhenTheCameraIsFarEnoughFromThePlane) {
    // Distance of the main camera before b = distance of a's camera before a; the oblique plane
    // lies nearClipOffset (0.05) nearer, and is used only beyond nearClipLimit (0.2).
    struct Case { float distance; bool oblique; } cases[] = {{3.f, true}, {0.26f, true}, {0.24f, false}, {0.1f, false}};
    // The two middle cases close in on the limit: 0.26 - 0.05 = 0.21 is beyond 0.2 and gets the
    // oblique plane, 0.24 - 0.05 = 0.19 is not and keeps the plain projection.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "distance " << c.distance);
        TestWorld w;
        TwoWorlds s = BuildTwoWorlds();
        s.PlaceCamera(MonsterOrigin, {0, 0, -c.distance}, MonsterColor);
        w.Step(2); // the first frame's screen protection makes a screen this close visible
        // The last render is always the shallowest view, from where the main camera stands.
        ASSERT_NEAR(s.a->portalCamPos().z, -c.distance, 1e-5f);
        // An exact comparison works because the plain case uses the main camera's matrix
        // unchanged; an oblique near plane alters it.
        bool plain = s.a->portalCam()->projectionMatrix() == s.mainCam->projectionMatrix();
        EXPECT_EQ(!plain, c.oblique);
    }
}

TEST(PortalRender, ObliqueProjectionKeepsWhatIsBeyondThePortalAndCutsWhatIsBefore) {
    TestWorld w;
    TwoWorlds s = BuildTwoWorlds();
    // Off the portal's axis, so the oblique plane is also checked for a camera that does not look
    // at the portal's centre.
    s.PlaceCamera(MonsterOrigin, {0.4f, 0.3f, -3}, MonsterColor);
    w.Step();
    Camera* cam = s.a->portalCam();
    const Matrix4x4 proj = cam->projectionMatrix();
    const Matrix4x4 plain = s.mainCam->projectionMatrix();
    const Matrix4x4 view = cam->worldToCameraMatrix();
    // a's plane is z = 0 in Cop; its camera stands at z = -3.
    struct Case { Vector3 p; bool kept; } cases[] = {
        {{0, 2, 0.5f}, true},     // just beyond the portal
        {{1, 3, 20}, true},       // far beyond
        {{0.5f, 2, -0.03f}, true},// before the plane but within the 0.05 offset
        {{0, 2, -0.1f}, false},   // before the plane
        {{0.3f, 2.2f, -1.5f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.p.x << "," << c.p.y << "," << c.p.z);
        Vector3 n = Ndc(proj, view, c.p);
        // GL keeps depths from -1 to 1. The plane sits at z = -0.05, so the point at -0.03 stays
        // and the one at -0.1 goes.
        EXPECT_EQ(n.z >= -1.f && n.z <= 1.f, c.kept) << "ndc z " << n.z;
        // The control: the same point under the main camera's projection is inside the depth
        // range, so a cut above can only come from the oblique plane.
        Vector3 p = Ndc(plain, view, c.p);
        EXPECT_TRUE(p.z >= -1.f && p.z <= 1.f) << "the plain projection would keep it";
    }
}

TEST(PortalRender, ViewTextureIsScreenSizedAndReplacedWhenTheResolutionChanges) {
    TestWorld w;
    TwoWorlds s = BuildTwoWorlds();
    EXPECT_EQ(s.a->viewTexture(), nullptr) << "made on the first visible render";
    w.Step();
    // Holding this pointer keeps the old texture alive through the resize, so a new texture cannot
    // turn up at the same address and pass for the old one.
    auto first = s.a->viewTexture();
    // An assert, because the lines below dereference the pointer.
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width(), Screen::width());
    EXPECT_EQ(first->height(), Screen::height());
    EXPECT_EQ(first->depth(), 16);
    EXPECT_EQ(s.a->portalCam()->targetTexture(), first.get());
    EXPECT_EQ(s.b->screen->material()->mainTexture(), first) << "shown on the linked screen";
    w.Step();
    EXPECT_EQ(s.a->viewTexture(), first) << "reused while the size stays";

    Screen::ReportSize(360, 640);
    w.Step();
    auto second = s.a->viewTexture();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->width(), 360);
    EXPECT_EQ(second->height(), 640);
    // The camera's target and the linked screen's material must both move to the new texture; if
    // one kept the old one, the screen would show a stale picture.
    EXPECT_EQ(s.a->portalCam()->targetTexture(), second.get());
    EXPECT_EQ(s.b->screen->material()->mainTexture(), second);
}

TEST(PortalRender, RelinkedPortalHandsItsTextureToTheNewLinkedScreen) {
    TestWorld w;
    TwoWorlds s = BuildTwoWorlds();
    // Gives a its texture before the relink. The size then stays the same and no new texture is
    // made, so the existing one must be handed to c without that occasion.
    w.Step();
    Core::PortalSettings ps;
    ps.position = MonsterOrigin + Vector3(0, 2, 1);
    Core::Portal* c = Core::CreatePortal(ps);
    c->TogglePortalMesh(true);
    s.b->TogglePortalMesh(false);
    s.a->SetLinkedPortal(c, true);
    w.Step();
    EXPECT_EQ(c->screen->material()->mainTexture(), s.a->viewTexture());
}

TEST(PortalRender, ScreenIsThickenedAndPushedAwayFromTheViewer) {
    TestWorld w;
    TwoWorlds s = BuildTwoWorlds();
    const float n = s.mainCam->nearClipPlane();
    const float halfH = n * std::tan(s.mainCam->fieldOfView() * 0.5f * Mathf::Deg2Rad);
    // The distance from the camera to a corner of its near plane, the farthest the near plane
    // reaches. A screen this thick cannot be cut through by it. With a near plane of 0.3, a 60
    // degree field and a square view it would be about 0.39.
    const float expected = glm::length(Vector3(halfH * s.mainCam->aspect(), halfH, n));
    Transform* screenT = s.b->screen->transform();
    // The shift is half the thickness, away from the viewer, so the near face stays on the
    // portal's plane. Seen from z = -10 the screen fills 0 to expected, from z = 6 it fills
    // -expected to 0.
    struct Case { float cameraZ; float sign; } cases[] = {{-10.f, 1.f}, {6.f, -1.f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "camera at z " << c.cameraZ);
        EXPECT_NEAR(s.b->ProtectScreenFromClipping({100, 2, c.cameraZ}), expected, 1e-5f);
        EXPECT_NEAR(screenT->localScale().z, expected, 1e-5f);
        // Only the depth is scaled; the screen keeps its 4 unit width.
        EXPECT_FLOAT_EQ(screenT->localScale().x, 4.f);
        EXPECT_NEAR(screenT->localPosition().z, c.sign * expected * 0.5f, 1e-5f);
        EXPECT_EQ(s.b->camFacingSameDirAsPortal(), c.sign > 0);
    }
    // Every frame ends with each screen protected for the main camera.
    s.mainCam->transform()->SetPosition({100, 2, 4});
    s.mainCam->transform()->SetEulerAngles({0, 180, 0});
    w.Step();
    EXPECT_NEAR(screenT->localPosition().z, -expected * 0.5f, 1e-5f);
}

TEST(CameraUtilityTest, ScreenBoxOfAMesh) {
    TestWorld w;
    auto* camGo = CreateGameObject("Camera");
    auto* cam = camGo->AddComponent<Camera>();
    auto* box = Box({0, 0, 10}, {2, 2, 2}, Color::White());
    auto* filter = box->GetComponent<MeshFilter>();

    // x and y are fractions of the view from 0 to 1, so a box straight ahead centres on 0.5. z is
    // the distance from the camera in world units: 10 minus and plus half the box's size of 2.
    MinMax3D front = CameraUtility::GetScreenRectFromBounds(filter, cam);
    EXPECT_NEAR((front.xMin + front.xMax) * 0.5f, 0.5f, 1e-4f);
    EXPECT_NEAR((front.yMin + front.yMax) * 0.5f, 0.5f, 1e-4f);
    EXPECT_LT(front.xMin, front.xMax);
    EXPECT_NEAR(front.zMin, 9.f, 1e-4f);
    EXPECT_NEAR(front.zMax, 11.f, 1e-4f);

    box->transform()->SetPosition({0, 0, -10});
    MinMax3D behind = CameraUtility::GetScreenRectFromBounds(filter, cam);
    // With no corner in front of the camera the result is the all-zero box, so zeros mean "not on
    // screen" and not a spot in the corner.
    for (float v : {behind.xMin, behind.xMax, behind.yMin, behind.yMax, behind.zMin, behind.zMax}) EXPECT_EQ(v, 0.f);

    // A thin rod through the camera: the corners behind it are pushed to the opposite edges, so
    // the box spans the whole view.
    box->transform()->SetPosition({0, 0, 0});
    box->transform()->SetLocalScale({0.2f, 0.2f, 20});
    MinMax3D straddle = CameraUtility::GetScreenRectFromBounds(filter, cam);
    EXPECT_EQ(straddle.xMin, 0.f);
    EXPECT_EQ(straddle.xMax, 1.f);
    EXPECT_EQ(straddle.yMin, 0.f);
    EXPECT_EQ(straddle.yMax, 1.f);
    // Depth is not clamped the way x and y are: the rod is 20 long and centred on the camera, so
    // it runs from -10 to 10.
    EXPECT_NEAR(straddle.zMin, -10.f, 1e-4f);
    EXPECT_NEAR(straddle.zMax, 10.f, 1e-4f);
}

TEST(CameraUtilityTest, BoundsOverlapAndVisibility) {
    TestWorld w;
    auto* cam = CreateGameObject("Camera")->AddComponent<Camera>();
    auto* nearBox = Box({0, 0, 5}, {2, 2, 0.2f}, Color::White());
    auto* farBox = Box({0, 0, 10}, {2, 2, 0.2f}, Color::White());
    auto* nf = nearBox->GetComponent<MeshFilter>();
    auto* ff = farBox->GetComponent<MeshFilter>();
    struct Case { const char* what; Vector3 farPos; bool overlap; } cases[] = {
        {"far one straight behind", {0, 0, 10}, true},
        {"far one beside, outside the near box", {8, 0, 10}, false},
        {"far one above", {0, 8, 10}, false},
        {"far one below", {0, -8, 10}, false},
        {"'far' one wholly nearer", {0, 0, 2}, false},
        {"far one partly overlapping", {1.5f, 1.5f, 10}, true},
    };
    // The near box stays at z = 5, where its edge appears at a slope of about 1 / 4.9 = 0.20. A
    // far box at x = 8 starts at 7 / 10.1 = 0.69 and misses it; at x = 1.5 it starts at 0.5 / 10.1
    // = 0.05 and overlaps.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        farBox->transform()->SetPosition(c.farPos);
        // Argument order matters: the second box must also reach deeper than the first. At z = 2
        // it ends at 2.1, before the near box begins at 4.9, so it does not count although the two
        // cover each other on screen.
        EXPECT_EQ(CameraUtility::BoundsOverlap(nf, ff, cam), c.overlap);
    }
    EXPECT_TRUE(CameraUtility::VisibleFromCamera(nearBox->GetComponent<MeshRenderer>(), cam));
    nearBox->transform()->SetPosition({0, 0, -5});
    EXPECT_FALSE(CameraUtility::VisibleFromCamera(nearBox->GetComponent<MeshRenderer>(), cam));
    // In front of the camera by depth but about 80 degrees off to the side, so this tests the side
    // planes where the position before tested being behind.
    nearBox->transform()->SetPosition({40, 0, 5});
    EXPECT_FALSE(CameraUtility::VisibleFromCamera(nearBox->GetComponent<MeshRenderer>(), cam));
}

// Portals can be created before any main camera exists. Their playerCam is null until then and
// must be filled in by the end of the first frame with a camera, without linking or creating them
// again.
TEST(PortalRender, PortalsBuiltBeforeTheMainCameraFindItWhenItComes) {
    TestWorld w;
    Core::PortalSettings ps;
    ps.position = {0, 0, 5};
    Core::Portal* a = Core::CreatePortal(ps);
    ps.position = {50, 0, 5};
    Core::Portal* b = Core::CreatePortal(ps);
    a->SetLinkedPortal(b, true);
    a->TogglePortalMesh(true);
    b->TogglePortalMesh(true);
    EXPECT_EQ(a->playerCam(), nullptr);
    auto* camGo = CreateGameObject("Main Camera");
    camGo->SetTag("MainCamera");
    camGo->transform()->SetPosition({50, 0, -5});
    auto* cam = camGo->AddComponent<Camera>();
    camGo->AddComponent<Core::MainCamera>()->GetPortals({a, b});
    // Both portals are handed over, but the camera stands at x = 50 in front of b while a is 50
    // units to the side, so only a's view is needed.
    EXPECT_EQ(RendersOfOneFrame(w), 2) << "a renders the view shown on b";
    EXPECT_EQ(a->playerCam(), cam);
    EXPECT_GT(b->screen->transform()->localScale().z, 0.1f) << "screens protected for that camera";
}
