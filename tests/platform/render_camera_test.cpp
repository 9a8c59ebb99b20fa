// Camera maths and the null renderer: no GL needed.
#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"
#include "platform/render/RenderPipeline.h"
#include "support/TestWorld.h"

using namespace Engine;
using Engine::Testing::TestWorld;

namespace {
// The tag is what Camera::main() goes by, so at most one camera made here should exist in a test
// that relies on the main camera.
Camera* MakeCamera(const Vector3& pos, const Vector3& euler = {0, 0, 0}) {
    auto* go = CreateGameObject("Camera");
    go->SetTag("MainCamera");
    go->transform()->SetPosition(pos);
    go->transform()->SetEulerAngles(euler);
    return go->AddComponent<Camera>();
}
// Projects a view-space point to normalised device coordinates by dividing by clip w. The point
// must not lie in the camera's own plane, where a perspective w is 0. Visible depth runs from -1
// at the near plane to 1 at the far plane.
Vector3 ToNdc(const Matrix4x4& proj, const Vector3& view) {
    Vector4 c = proj * Vector4(view, 1.f);
    return Vector3(c) / c.w;
}
} // namespace

TEST(Camera, ViewLooksDownMinusZAndViewportPoints) {
    TestWorld w;
    auto* cam = MakeCamera({1, 2, 3}, {0, 90, 0}); // looking along +X
    Vector3 ahead = cam->transform()->position() + Vector3(10, 0, 0);
    Vector4 v = cam->worldToCameraMatrix() * Vector4(ahead, 1);
    // View space looks along minus z, so ten units ahead gives z = -10, whereas the viewport point
    // below reports the same depth as +10.
    EXPECT_NEAR(v.z, -10.f, 1e-4f);
    Vector3 vp = cam->WorldToViewportPoint(ahead);
    EXPECT_NEAR(vp.x, 0.5f, 1e-4f);
    EXPECT_NEAR(vp.y, 0.5f, 1e-4f);
    EXPECT_NEAR(vp.z, 10.f, 1e-4f);
    // Right of the camera (its +X is world −Z here) lands right of centre.
    Vector3 right = ahead + Vector3(0, 0, -1);
    EXPECT_GT(cam->WorldToViewportPoint(right).x, 0.5f);
    Vector3 behind = cam->transform()->position() - Vector3(10, 0, 0);
    EXPECT_LT(cam->WorldToViewportPoint(behind).z, 0.f);
    // The way back takes x and y as screen fractions and z as distance, and must land on the
    // starting point (11, 2, 3).
    Vector3 back = cam->ViewportToWorldPoint({0.5f, 0.5f, 10.f});
    EXPECT_NEAR(glm::length(back - ahead), 0.f, 1e-3f);
}

TEST(Camera, FrustumBoxTestInFrontBehindAndBeside) {
    TestWorld w;
    auto* cam = MakeCamera({0, 0, 0});
    auto planes = GeometryUtility::CalculateFrustumPlanes(*cam);
    struct Case { Vector3 centre; bool inside; } cases[] = {
        {{0, 0, 10}, true},      // in front
        {{0, 0, -10}, false},    // behind
        {{50, 0, 10}, false},    // far beside
        {{0, 0, 2000}, false},   // past the far plane
        {{0, 0, 0.1f}, true},    // straddles the near plane
        {{3.5f, 0, 10}, true},   // crosses the right edge (half width 3.25 at z = 10)
        {{4.5f, 0, 10}, false},  // just outside it
    };
    for (auto& c : cases) {
        // The size is the full edge length, so the box at x = 4.5 spans 4 to 5. At its far face, z
        // = 10.5, the half width is about 3.41, which leaves it wholly outside, while the box at
        // 3.5 begins at 3 and is cut by the edge.
        Bounds b(c.centre, Vector3(1, 1, 1));
        EXPECT_EQ(GeometryUtility::TestPlanesAABB(planes, b), c.inside) << c.centre.x << "," << c.centre.z;
    }
}

TEST(Camera, ViewportPointsOfBoxCornersInFrontBehindAndBeside) {
    TestWorld w;
    auto* cam = MakeCamera({0, 0, 0});
    // A minX of -1e9 means the value is not checked for that case, since x says little for points
    // behind the camera.
    struct Case { Vector3 centre; bool allInside; bool anyBehind; float minX; } cases[] = {
        {{0, 0, 10}, true, false, 0.f},     // in front: every corner inside 0..1
        {{0, 0, -10}, false, true, -1e9f},  // behind: negative depth
        {{30, 0, 10}, false, false, 1.f},   // beside, to the right: x beyond 1
    };
    for (auto& c : cases) {
        bool allInside = true, anyBehind = false;
        float minX = 1e9f;
        // Bits 0, 1 and 2 of i pick the sign on x, y and z: i = 5 gives (+0.5, -0.5, +0.5), and 0
        // to 7 give all eight corners.
        for (int i = 0; i < 8; ++i) {
            Vector3 corner = c.centre + Vector3(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f);
            Vector3 v = cam->WorldToViewportPoint(corner);
            anyBehind |= v.z <= 0;
            // Depth has to be tested as well, because the perspective division can mirror a point
            // behind the camera into the 0 to 1 range.
            allInside &= v.z > 0 && v.x >= 0 && v.x <= 1 && v.y >= 0 && v.y <= 1;
            minX = std::min(minX, v.x);
        }
        EXPECT_EQ(allInside, c.allInside) << c.centre.x << "," << c.centre.z;
        EXPECT_EQ(anyBehind, c.anyBehind) << c.centre.x << "," << c.centre.z;
        if (c.minX > -1e8f) {
            EXPECT_GE(minX, c.minX);
        }
    }
}

// An oblique matrix replaces the near plane by a given view-space plane, so points on that plane
// must get depth -1, points beyond it more and points before it less. The second plane is tilted,
// which a mere change of near distance could not satisfy.
TEST(Camera, ObliqueProjectionPutsNearPlaneOnClipPlane) {
    TestWorld w;
    auto* cam = MakeCamera({0, 0, 0});
    cam->SetNearClipPlane(0.3f);
    cam->SetFarClipPlane(100.f);
    // View-space plane z = -5 facing away from the camera: keep points beyond it (n = (0,0,-1), d = -5).
    for (Vector4 plane : {Vector4(0, 0, -1, -5), glm::normalize(Vector4(0.3f, 0, -1, 0)) * 1.f + Vector4(0, 0, 0, -4)}) {
        Vector3 n(plane);
        float len = glm::length(n);
        // All four components are divided by the normal's length, so that w becomes a true
        // distance along n. For (0, 0, -1, -5) the point -n * w is then (0, 0, -5).
        plane /= len;
        n = Vector3(plane);
        Matrix4x4 p = cam->CalculateObliqueMatrix(plane);
        // A point on the plane straight ahead: dot(n, x) + d = 0.
        Vector3 onPlane = Vector3(0, 0, 0) - n * plane.w;
        // The cross product is perpendicular to n, so the step stays on the plane; for the first
        // plane it gives (0.5, 0, -5). Depth must be -1 there too, not just at one point.
        Vector3 onPlaneSide = onPlane + glm::normalize(glm::cross(n, Vector3(0, 1, 0))) * 0.5f;
        EXPECT_NEAR(ToNdc(p, onPlane).z, -1.f, 1e-3f);
        EXPECT_NEAR(ToNdc(p, onPlaneSide).z, -1.f, 1e-3f);
        Vector3 beyond = onPlane + n * 3.f;
        Vector3 nb = ToNdc(p, beyond);
        EXPECT_GT(nb.z, -1.f);
        EXPECT_LT(nb.z, 1.f);
        Vector3 before = onPlane - n * 1.f;
        EXPECT_LT(ToNdc(p, before).z, -1.f) << "clipped by the new near plane";
    }
}

TEST(Camera, ProjectionOverrideAndMainCamera) {
    TestWorld w;
    auto* cam = MakeCamera({0, 0, 0});
    EXPECT_EQ(Camera::main(), cam);
    // A matrix with 2 down the diagonal is no perspective projection, so it cannot be mistaken for
    // the camera's own after the reset.
    Matrix4x4 m(2.f);
    cam->SetProjectionMatrix(m);
    EXPECT_EQ(cam->projectionMatrix(), m);
    cam->ResetProjectionMatrix();
    EXPECT_NE(cam->projectionMatrix(), m);
    cam->SetEnabled(false);
    EXPECT_EQ(Camera::main(), nullptr);
}

TEST(NullRenderer, CountsCameraRendersAndCulls) {
    TestWorld w;
    ASSERT_TRUE(Graphics::isNull());
    auto* cam = MakeCamera({0, 0, 0});
    // Disabled and untagged, so the pipeline leaves this camera alone and it renders only when the
    // hook calls it.
    auto* hand = CreateGameObject("Hand")->AddComponent<Camera>();
    hand->SetEnabled(false);
    auto* front = CreatePrimitive(PrimitiveType::Cube);
    front->transform()->SetPosition({0, 0, 5});
    auto* back = CreatePrimitive(PrimitiveType::Cube);
    back->transform()->SetPosition({0, 0, -5});
    int hookCalls = 0;
    RenderPipeline::BeforeMainCameraCull().Subscribe([&] {
        ++hookCalls;
        hand->Render(); // a hand-rendered view inside the hook
    });
    w.Step(3);
    // Three steps with two renders each, the main camera and the one inside the hook, which also
    // shows that Render can be called while a frame is under way.
    EXPECT_EQ(RenderStats::cameraRenders(), 6);
    EXPECT_EQ(hookCalls, 3);
    EXPECT_TRUE(front->GetComponent<MeshRenderer>()->isVisible());
    EXPECT_FALSE(back->GetComponent<MeshRenderer>()->isVisible());
    // The frame counter covers the last step only: one box for each of the two cameras, with the
    // box behind culled from both. It would be 6 if it added up over the steps.
    EXPECT_EQ(RenderStats::frame().drawCalls, 2) << "the front box, once per camera";
    cam->SetEnabled(false);
    w.Step();
    EXPECT_EQ(RenderStats::cameraRenders(), 6) << "no main camera, no hook, nothing rendered";
}
