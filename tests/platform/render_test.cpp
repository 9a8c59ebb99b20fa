/*
 * Draws tiny scenes on a real GL device and compares single pixels with the expected colour. The
 * tests ask for a GL context first, build a TestWorld, place cameras and boxes, and then either
 * step the world, which draws the main camera to the screen, or call Render on a disabled camera
 * that draws into a texture. ReadPixel takes that texture, or null for the screen. Changes to a
 * scene show up only after the next render, so each check follows a step or a render of its own.
 */
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include "platform/core/GameObject.h"
#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"
#include "platform/render/RenderPipeline.h"
#include "platform/render/Texture.h"
#include "support/GlTestContext.h"
#include "support/TestWorld.h"

using namespace Engine;
using Engine::Testing::TestWorld;

namespace {
// The solid black background makes an uncovered pixel read as (0, 0, 0). Passing "Untagged" keeps
// the camera from being the main one, for views that are rendered by hand.
Camera* MakeCamera(const Vector3& pos, const Vector3& euler = {0, 0, 0}, const char* tag = "MainCamera") {
    auto* go = CreateGameObject("Camera");
    go->SetTag(tag);
    go->transform()->SetPosition(pos);
    go->transform()->SetEulerAngles(euler);
    auto* cam = go->AddComponent<Camera>();
    cam->SetClearFlags(CameraClearFlags::SolidColor);
    cam->SetBackgroundColor(Color::Black());
    return cam;
}

// Each box gets a material of its own, so colouring one does not change another. The default
// shader is unlit, which lets the pixel be compared with the plain colour.
GameObject* MakeBox(const Vector3& pos, const Color& c, const char* shader = "Unlit/Color") {
    auto* go = CreatePrimitive(PrimitiveType::Cube);
    go->transform()->SetPosition(pos);
    auto m = std::make_shared<Material>(shader);
    m->SetColor(c);
    go->GetComponent<MeshRenderer>()->SetSharedMaterial(m);
    return go;
}

// Allows a difference of up to 39 per channel for rounding and colour conversion: against 255 a
// value of 216 passes and 215 does not.
bool IsColor(Graphics::Color32 p, int r, int g, int b) {
    return std::abs(p.r - r) < 40 && std::abs(p.g - g) < 40 && std::abs(p.b - b) < 40;
}
} // namespace

TEST(RenderGl, BoxInFrontColoursCentreBehindDoesNot) {
    GR_REQUIRE_GL();
    TestWorld w;
    MakeCamera({0, 0, 0});
    auto* box = MakeBox({0, 0, 5}, Color::Red());
    w.Step();
    auto c = Graphics::ReadPixel(nullptr, Screen::width() / 2, Screen::height() / 2);
    EXPECT_TRUE(IsColor(c, 255, 0, 0)) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    // The same box moves behind the camera, so the black pixel also shows that the red of the
    // previous frame was cleared.
    box->transform()->SetPosition({0, 0, -5});
    w.Step();
    c = Graphics::ReadPixel(nullptr, Screen::width() / 2, Screen::height() / 2);
    EXPECT_TRUE(IsColor(c, 0, 0, 0)) << int(c.r) << "," << int(c.g) << "," << int(c.b);
}

TEST(RenderGl, QuadShowsRenderTextureOfSecondCamera) {
    GR_REQUIRE_GL();
    TestWorld w;
    // Far away: a green box seen only by a disabled second camera that renders into a texture.
    MakeBox({100, 0, 5}, Color::Green());
    // Disabled, so stepping the world does not draw it, and placed beside the green box, 100 units
    // away from what the main camera looks at.
    auto* second = MakeCamera({100, 0, 0}, {0, 0, 0}, "Untagged");
    auto rt = std::make_shared<RenderTexture>(64, 64, 16);
    second->SetTargetTexture(rt);
    second->SetEnabled(false);

    MakeCamera({0, 0, 0});
    auto* quad = CreatePrimitive(PrimitiveType::Quad);
    quad->transform()->SetPosition({0, 0, 2});
    quad->transform()->SetLocalScale({3, 3, 1});
    auto m = std::make_shared<Material>("Unlit/Texture");
    m->SetMainTexture(rt);
    quad->GetComponent<MeshRenderer>()->SetSharedMaterial(m);

    long before = RenderStats::cameraRenders();
    // This must come before the step, because the quad shows whatever the texture holds when the
    // main camera draws it.
    second->Render(); // by hand, as disabled cameras are
    EXPECT_EQ(RenderStats::cameraRenders(), before + 1);
    // Checking the texture itself first tells a failed render into it from a failed display on the
    // quad.
    EXPECT_TRUE(IsColor(Graphics::ReadPixel(rt.get(), 32, 32), 0, 255, 0));
    w.Step();
    auto c = Graphics::ReadPixel(nullptr, Screen::width() / 2, Screen::height() / 2);
    EXPECT_TRUE(IsColor(c, 0, 255, 0)) << int(c.r) << "," << int(c.g) << "," << int(c.b);
}

TEST(RenderGl, PortalScreenShaderSamplesInScreenSpaceOnlyWhenMasked) {
    GR_REQUIRE_GL();
    TestWorld w;
    MakeCamera({0, 0, 0});
    // A texture red on the left half of the screen, blue on the right.
    auto tex = std::make_shared<Texture2D>(2, 1);
    // Two texels span the whole screen width. Point filtering keeps them from blending, so the
    // samples at one and three quarters of the width are pure red and pure blue.
    tex->SetPixel(0, 0, Color::Red());
    tex->SetPixel(1, 0, Color::Blue());
    tex->SetFilterMode(FilterMode::Point);
    tex->Apply();
    auto* screen = MakeBox({0, 0, 3}, Color::Green(), "Portal/Screen");
    // Scaled up to fill the view, so both sample points hit the box. Ordinary box coordinates
    // would not promise this split at those pixels; sampling by screen position does.
    screen->transform()->SetLocalScale({10, 10, 0.1f});
    auto* mat = screen->GetComponent<MeshRenderer>()->material();
    mat->SetTexture("_MainTex", tex);
    mat->SetInt("displayMask", 1);
    w.Step();
    int h = Screen::height() / 2;
    EXPECT_TRUE(IsColor(Graphics::ReadPixel(nullptr, Screen::width() / 4, h), 255, 0, 0));
    EXPECT_TRUE(IsColor(Graphics::ReadPixel(nullptr, Screen::width() * 3 / 4, h), 0, 0, 255));
    // With the mask off the texture is ignored and the box shows its own green, at a pixel that
    // was red a moment ago.
    mat->SetInt("displayMask", 0);
    w.Step();
    EXPECT_TRUE(IsColor(Graphics::ReadPixel(nullptr, Screen::width() / 4, h), 0, 255, 0));
}

TEST(RenderGl, SliceShaderDiscardsOneSideOfThePlane) {
    GR_REQUIRE_GL();
    TestWorld w;
    MakeCamera({0, 0, 0});
    auto* box = MakeBox({0, 0, 5}, Color::White(), "Portal/Slice");
    box->transform()->SetLocalScale({4, 4, 1});
    auto* mat = box->GetComponent<MeshRenderer>()->material();
    // White ambient light keeps the surface bright enough for the limit of 200, so a dark pixel
    // means a cut and not a shaded face.
    RenderSettings::SetAmbientLight(Color::White());
    mat->SetVector("sliceCentre", Vector4(0, 0, 0, 0));
    mat->SetVector("sliceNormal", Vector4(1, 0, 0, 0)); // cut away x > 0
    mat->SetFloat("sliceOffsetDst", 0.f);
    w.Step();
    int h = Screen::height() / 2, cx = Screen::width() / 2;
    // The samples lie 40 pixels to either side of the cutting plane, well clear of the edge
    // itself, and both would be on the box if nothing were cut.
    EXPECT_GT(Graphics::ReadPixel(nullptr, cx - 40, h).r, 200);
    EXPECT_LT(Graphics::ReadPixel(nullptr, cx + 40, h).r, 30);
    mat->SetVector("sliceNormal", Vector4(0, 0, 0, 0)); // zero normal: nothing is cut
    w.Step();
    EXPECT_GT(Graphics::ReadPixel(nullptr, cx + 40, h).r, 200);
}

TEST(RenderGl, ShadowsOnlyRendererIsNotDrawnInColour) {
    GR_REQUIRE_GL();
    TestWorld w;
    MakeCamera({0, 0, 0});
    auto* box = MakeBox({0, 0, 5}, Color::Red());
    box->GetComponent<MeshRenderer>()->SetShadowCastingMode(ShadowCastingMode::ShadowsOnly);
    w.Step();
    EXPECT_TRUE(IsColor(Graphics::ReadPixel(nullptr, Screen::width() / 2, Screen::height() / 2), 0, 0, 0));
    box->GetComponent<MeshRenderer>()->SetShadowCastingMode(ShadowCastingMode::On);
    // The second frame, in the normal mode, proves that the box was in view all along and that the
    // mode alone hid it.
    w.Step();
    EXPECT_TRUE(IsColor(Graphics::ReadPixel(nullptr, Screen::width() / 2, Screen::height() / 2), 255, 0, 0));
}

TEST(RenderGl, ScreenSizedTextureFollowsResize) {
    GR_REQUIRE_GL();
    TestWorld w;
    int changes = 0;
    // The callback counts through a reference to a local, so the first call to SetResolution must
    // raise it exactly once by the time of the check.
    Screen::ResolutionChanged().Subscribe([&](int, int) { ++changes; });
    Screen::SetResolution(300, 400);
    EXPECT_EQ(Screen::width(), 300);
    EXPECT_EQ(Screen::height(), 400);
    EXPECT_EQ(changes, 1);
    // The way a portal keeps its view texture screen-sized.
    auto rt = std::make_shared<RenderTexture>(Screen::width(), Screen::height(), 16);
    Screen::SetResolution(320, 480);
    // The texture still measures 300 by 400 here, so the comparison fails and it is resized in
    // place; the same object stays usable as the camera's target.
    if (rt->width() != Screen::width() || rt->height() != Screen::height()) rt->SetSize(Screen::width(), Screen::height());
    auto* cam = MakeCamera({0, 0, 0}, {0, 0, 0}, "Untagged");
    MakeBox({0, 0, 5}, Color::Red());
    cam->SetTargetTexture(rt);
    cam->SetEnabled(false);
    cam->Render();
    // With a target texture set, the camera's pixel size has to match the resized texture, whose
    // centre is then (160, 240).
    EXPECT_EQ(cam->pixelWidth(), 320);
    EXPECT_TRUE(IsColor(Graphics::ReadPixel(rt.get(), 160, 240), 255, 0, 0));
    w.Step();
    // The camera is disabled and untagged, so the step draws nothing to the screen, although the
    // red box is in front of it.
    EXPECT_TRUE(IsColor(Graphics::ReadPixel(nullptr, 160, 240), 0, 0, 0)) << "no camera draws to the screen";
}

TEST(RenderGl, ScreenShowingItsOwnTextureSeesThePreviousRender) {
    GR_REQUIRE_GL();
    TestWorld w;
    // A camera whose view contains a screen displaying that same view (a portal seen through itself).
    auto* cam = MakeCamera({0, 0, 0}, {0, 0, 0}, "Untagged");
    cam->SetEnabled(false);
    cam->SetBackgroundColor(Color::Green());
    // This one texture is both the camera's target and the image on the screen box. GL leaves
    // reading a texture while drawing into it undefined, so the result must come from a kept copy
    // of the previous render.
    auto rt = std::make_shared<RenderTexture>(64, 64, 16);
    cam->SetTargetTexture(rt);
    auto* screen = MakeBox({0, 0, 3}, Color::Blue(), "Portal/Screen");
    auto* mat = screen->GetComponent<MeshRenderer>()->material();
    mat->SetTexture("_MainTex", rt);
    mat->SetInt("displayMask", 0);
    // A small marker in front of the screen leaves its trace at the centre pixel only: (32, 32) is
    // red, while (32, 40) still falls on the blue screen.
    auto* marker = MakeBox({0, 0, 1.5f}, Color::Red());
    marker->transform()->SetLocalScale({0.2f, 0.2f, 0.2f});
    cam->Render();
    EXPECT_TRUE(IsColor(Graphics::ReadPixel(rt.get(), 32, 32), 255, 0, 0));
    EXPECT_TRUE(IsColor(Graphics::ReadPixel(rt.get(), 32, 40), 0, 0, 255)) << "mask 0: the screen's own colour";

    mat->SetInt("displayMask", 1);
    marker->transform()->SetPosition({0, 0, -10}); // gone from the view
    cam->Render();
    // Each screen pixel shows what that pixel held after the previous render, not this pass's clear.
    EXPECT_TRUE(IsColor(Graphics::ReadPixel(rt.get(), 32, 32), 255, 0, 0));
    EXPECT_TRUE(IsColor(Graphics::ReadPixel(rt.get(), 32, 40), 0, 0, 255));
    EXPECT_TRUE(IsColor(Graphics::ReadPixel(rt.get(), 2, 2), 0, 255, 0)) << "outside the screen: background";
    cam->Render();
    // A further render repeats the same picture, because each screen pixel shows itself again: the
    // red survives though the marker is long gone.
    EXPECT_TRUE(IsColor(Graphics::ReadPixel(rt.get(), 32, 32), 255, 0, 0)) << "the view of the view of the view";
}

TEST(RenderGl, LowerRenderResolutionIsScaledToTheWindow) {
    GR_REQUIRE_GL();
    TestWorld w;
    Window* win = Engine::Testing::GlTestContext::Get().window();
    // Tells the device how large the window's surface is, separately from the render resolution
    // set next, so the two can differ.
    Graphics::device().SetDrawableSize(win->width(), win->height());
    Screen::SetResolution(270, 480); // half size, as a quality setting would
    MakeCamera({0, 0, 0});
    auto* box = MakeBox({0, 0, 5}, Color::Red());
    box->transform()->SetLocalScale({0.5f, 0.5f, 0.5f});
    w.Step();
    EXPECT_TRUE(IsColor(Graphics::ReadPixel(nullptr, 135, 240), 255, 0, 0)) << "the frame at render resolution";
    EXPECT_TRUE(IsColor(Graphics::ReadPixel(nullptr, 10, 10), 0, 0, 0));
    // Copies the finished frame to the window, stretching it. Until then the result exists only at
    // 270 by 480, which is what the reads above look at.
    Graphics::device().ResolveScreen();
    uint8_t px[4] = {0, 0, 0, 0};
    // Framebuffer 0 is the window itself. ReadPixel would give the frame at render resolution, so
    // the check goes to GL directly.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadPixels(270, 480, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_GT(px[0], 200) << "the window's centre shows the scaled frame";
    EXPECT_LT(px[1], 40);
    // Takes back the size set above, so that it does not carry over to tests that run later on the
    // same device.
    Graphics::device().SetDrawableSize(0, 0);
}

// A device that goes frees the GL side of every mesh and texture it made, also of those that
// outlive it (the process-wide primitive meshes, a run's textures); the next device rebuilds them.
TEST(RenderGl, MeshesAndTexturesOutliveTheirDeviceAndTheNextOneRebuildsThem) {
    GR_REQUIRE_GL();
    TestWorld w;
    MakeCamera({0, 0, 0});
    auto* box = MakeBox({0, 0, 5}, Color::White(), "Unlit/Texture");
    auto tex = std::make_shared<Texture2D>(2, 2);
    // All four texels are alike, so it does not matter which one the centre pixel samples. Times
    // 255 the colour is about (25, 230, 51), matching the checks below within the tolerance.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) tex->SetPixel(x, y, {0.1f, 0.9f, 0.2f, 1});
    tex->Apply();
    box->GetComponent<MeshRenderer>()->sharedMaterial()->SetMainTexture(tex);
    // Held by reference, so the later checks look at the same mesh object before and after the
    // change of device.
    const Mesh& mesh = *box->GetComponent<MeshFilter>()->sharedMesh();
    auto centre = [] { return Graphics::ReadPixel(nullptr, Screen::width() / 2, Screen::height() / 2); };
    w.Step();
    ASSERT_TRUE(IsColor(centre(), 25, 230, 50));
    // The GPU records come into being when something is drawn, so they can be examined only after
    // the first step.
    ASSERT_TRUE(mesh.gpu().res && tex->gpu().res);
    const void* first = mesh.gpu().res->owner;
    ASSERT_NE(first, nullptr);

    Graphics::SetDevice(CreateGlDevice()); // the first device goes here
    // The mesh's record outlives the device, but its owner must have been cleared; a stale pointer
    // would lead the next draw to GL objects that no longer exist.
    EXPECT_EQ(mesh.gpu().res->owner, nullptr) << "the shared cube kept GL objects of a device that is gone";
    EXPECT_EQ(tex->gpu().res->owner, nullptr);
    w.Step();
    EXPECT_TRUE(IsColor(centre(), 25, 230, 50)) << "drawn again by the new device";
    ASSERT_TRUE(mesh.gpu().res && tex->gpu().res);
    // Only non-null is asked for: a new device may happen to get the address of the old one, so
    // comparing with `first` would prove nothing.
    EXPECT_NE(mesh.gpu().res->owner, nullptr);
    EXPECT_NE(tex->gpu().res->owner, nullptr);
}
