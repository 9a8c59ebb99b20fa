// The renderer's pass restrictions (view passes cut to the door's screen rectangle, no copy where no
// recursion reads it, the sky after the opaque geometry, invisible UI skipped, unchanged UI meshes
// kept on the GPU) must not change a single pixel. Scenes made for that: an armed gate of two doors
// over lit boxes and a gradient sky, a pair of doors that see each other (deep recursion), and a
// canvas with an invisible full-screen input catcher, a half-transparent panel, a masked image and
// a text. Each frame is rendered with every restriction on and in the reference mode (full passes
// as before), compared exactly, and compared with the frames stored in golden/ (captured from the
// renderer before the restrictions existed). GR_UPDATE_GOLDEN=1 rewrites the stored frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include "PortalScene.h"
#include "platform/core/Runtime.h"
#include "platform/input/Screen.h"
#include "platform/render/RenderPipeline.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "support/GlTestContext.h"
#include "support/TestWorld.h"

using namespace Engine;
using namespace PortalTest;
using Engine::Testing::TestWorld;

namespace {

const std::filesystem::path GoldenDir = std::filesystem::path(__FILE__).parent_path() / "golden";

struct Frame {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba; // rows bottom to top, as GL reads them
};

Frame ReadScreen() {
    Frame f;
    f.w = Screen::width();
    f.h = Screen::height();
    Graphics::device().ReadPixels(nullptr, 0, 0, f.w, f.h, f.rgba);
    return f;
}

// "same" or where and how the frames differ (count, first pixel, largest channel difference).
std::string Difference(const Frame& a, const Frame& b) {
    if (a.w != b.w || a.h != b.h || a.rgba.size() != b.rgba.size()) return "sizes differ";
    long n = 0;
    int worst = 0;
    long first = -1;
    for (size_t i = 0; i < a.rgba.size(); i += 4) {
        int d = 0;
        for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])));
        if (d == 0) continue;
        if (first < 0) first = static_cast<long>(i / 4);
        ++n;
        worst = std::max(worst, d);
    }
    if (n == 0) return "same";
    return std::to_string(n) + " pixels differ, first at (" + std::to_string(first % a.w) + ", " +
           std::to_string(first / a.w) + "), by up to " + std::to_string(worst);
}

bool SavePng(const std::filesystem::path& path, const Frame& f) {
    stbi_flip_vertically_on_write(1);
    return stbi_write_png(path.c_str(), f.w, f.h, 4, f.rgba.data(), f.w * 4) != 0;
}

bool LoadPng(const std::filesystem::path& path, Frame& f) {
    int w = 0, h = 0, n = 0;
    stbi_set_flip_vertically_on_load(1);
    uint8_t* px = stbi_load(path.c_str(), &w, &h, &n, 4);
    if (!px) return false;
    f.w = w;
    f.h = h;
    f.rgba.assign(px, px + static_cast<size_t>(w) * h * 4);
    stbi_image_free(px);
    return true;
}

// The frame as the renderer draws it now, the same frame in the reference mode, and the stored one.
void ExpectFrame(const std::string& name) {
    SCOPED_TRACE(name);
    const RenderOptions saved = RenderOptions::Current();
    // Twice each: the first render of a mode may still find the screens as the other mode left them.
    RenderOptions::Set(RenderOptions::Reference());
    RenderPipeline::RenderFrame();
    RenderPipeline::RenderFrame();
    Frame reference = ReadScreen();
    RenderOptions::Set(RenderOptions{});
    RenderPipeline::RenderFrame();
    RenderPipeline::RenderFrame();
    Frame fast = ReadScreen();
    RenderOptions::Set(saved);
    EXPECT_EQ(Difference(fast, reference), "same") << "restricted passes against the reference mode";

    const auto file = GoldenDir / (name + ".png");
    if (const char* up = std::getenv("GR_UPDATE_GOLDEN"); up && std::string(up) == "1") {
        ASSERT_TRUE(SavePng(file, reference)) << file;
        return;
    }
    Frame stored;
    ASSERT_TRUE(LoadPng(file, stored)) << "missing stored frame " << file;
    EXPECT_EQ(Difference(reference, stored), "same") << "reference mode against " << file;
    EXPECT_EQ(Difference(fast, stored), "same") << "restricted passes against " << file;
}

void SetLayerTree(GameObject* go, int layer) {
    go->SetLayer(layer);
    for (Transform* c : go->transform()->children()) SetLayerTree(c->gameObject(), layer);
}

void LitBoxes(const Vector3& origin, const Color& c, int n) {
    auto mat = std::make_shared<Material>("Standard");
    mat->SetColor(c);
    for (int i = 0; i < n; ++i) {
        auto* b = CreatePrimitive(PrimitiveType::Cube);
        b->transform()->SetPosition(origin + Vector3((i % 6 - 2.5f) * 3.f, 0.5f + (i % 3) * 0.7f, 6 + (i / 6) * 4.f));
        b->transform()->SetRotation(Quaternion(Vector3(0, 0.3f * i, 0.1f * i)));
        b->GetComponent<MeshRenderer>()->SetSharedMaterial(mat);
    }
    // A ground plane and one box far out, close to the far plane, where a sky drawn late must not win.
    auto* ground = CreatePrimitive(PrimitiveType::Cube);
    ground->transform()->SetPosition(origin + Vector3(0, -0.5f, 40));
    ground->transform()->SetLocalScale({40, 1, 100});
    ground->GetComponent<MeshRenderer>()->SetSharedMaterial(mat);
    Box(origin + Vector3(30, 40, 900), {80, 80, 2}, c, "Far Box");
}

std::shared_ptr<Material> GradientSky(const Color& top, const Color& bottom) {
    auto sky = std::make_shared<Material>("Skybox/Gradient");
    sky->SetColor("_TopColor", top);
    sky->SetColor("_BottomColor", bottom);
    return sky;
}

// An armed gate in Monster (two doors, each linked to a door in Cop that is not shown), the sky,
// lit boxes in both worlds; the main camera drives the portals. As in a level, each world is a
// layer and the cameras in a world see only its layer. Returns the doors in Cop (whose views show).
constexpr int CopLayer = 8, MonsterLayer = 9;
std::vector<Core::Portal*> BuildGate(TwoWorlds& w) {
    // Open worlds: the sky shows above the ground instead of the two backdrop walls.
    for (const char* wall : {"Cop Backdrop", "Monster Backdrop"}) Runtime::Get().FindGameObject(wall)->SetActive(false);
    RenderSettings::SetSkybox(GradientSky({0.3f, 0.4f, 0.8f, 1}, {0.8f, 0.7f, 0.6f, 1}));
    w.mainCam->SetClearFlags(CameraClearFlags::Skybox);
    LitBoxes(CopOrigin, {0.9f, 0.4f, 0.3f, 1}, 24);
    LitBoxes(MonsterOrigin, {0.3f, 0.8f, 0.4f, 1}, 24);
    std::vector<Core::Portal*> portals;
    Core::PortalSettings s;
    for (float x : {-2.5f, 2.5f}) {
        s.name = x < 0 ? "Left" : "Right";
        s.screenSize = {4.5f, 4};
        s.position = CopOrigin + Vector3(x, 2, 0);
        Core::Portal* far = Core::CreatePortal(s);
        s.position = MonsterOrigin + Vector3(x, 2, 0);
        Core::Portal* door = Core::CreatePortal(s);
        door->SetLinkedPortal(far, true);
        door->TogglePortalMesh(true);
        SetLayerTree(far->gameObject(), CopLayer);
        SetLayerTree(door->gameObject(), MonsterLayer);
        far->portalCam()->SetCullingMask(1 << CopLayer);
        door->portalCam()->SetCullingMask(1 << MonsterLayer);
        portals.push_back(door);
        portals.push_back(far);
    }
    for (Renderer* r : Renderer::All()) {
        GameObject* go = r->gameObject();
        if (go->layer() != 0) continue;
        SetLayerTree(go, go->transform()->position().x > 50 ? MonsterLayer : CopLayer);
    }
    w.driver->GetPortals(portals);
    return {portals[1], portals[3]};
}

// The game's kind of canvas: an invisible full-screen catcher under a panel, a masked bar, a text.
void BuildCanvas() {
    auto* canvas = CreateGameObject("Canvas")->AddComponent<Canvas>();
    canvas->SetReferenceResolution({1080, 1920});
    auto element = [&](Component* parent, Vector2 size, Vector2 pos, const char* name) {
        auto* go = CreateGameObject(name, parent->transform());
        go->AddComponent<RectTransform>()->SetCentered(size, pos);
        return go;
    };
    auto* catcherGo = CreateGameObject("Input Catcher", canvas->transform());
    catcherGo->AddComponent<RectTransform>()->StretchToParent();
    catcherGo->AddComponent<Image>()->SetColor({1, 1, 1, 0});
    auto* panel = element(canvas, {700, 300}, {0, -500}, "Panel")->AddComponent<Image>();
    panel->SetColor({0.1f, 0.1f, 0.2f, 0.6f});
    auto* maskGo = element(panel, {600, 60}, {0, 60}, "Bar Mask");
    maskGo->AddComponent<RectMask>();
    auto* bar = element(maskGo->GetComponent<RectTransform>(), {900, 60}, {-100, 0}, "Bar")->AddComponent<Image>();
    bar->SetColor({1, 0.8f, 0.1f, 1});
    auto* text = element(panel, {650, 120}, {0, -50}, "Label")->AddComponent<Text>();
    text->SetText("LEVEL 7");
    text->SetFontSize(80);
    text->SetColor({1, 1, 1, 1});
}

} // namespace

TEST(RenderIdentity, ArmedGateWithSkyAndCanvas) {
    GR_REQUIRE_GL();
    TestWorld world;
    TwoWorlds w = BuildTwoWorlds({.showScreens = false, .handToMainCamera = false});
    const std::vector<Core::Portal*> views = BuildGate(w);
    BuildCanvas();
    // Straight ahead, then off to the side and higher (the doors' rectangles change shape), then so
    // close that one door fills most of the screen.
    struct Place { const char* name; Vector3 offset; Vector3 euler; };
    for (const Place& p : {Place{"gate_ahead", {0, 1, -24}, {4, 0, 0}}, Place{"gate_side", {7, 3, -15}, {10, -22, 0}},
                           Place{"gate_close", {2.2f, -0.4f, -1.2f}, {0, 5, 0}}}) {
        w.PlaceCamera(MonsterOrigin, p.offset, MonsterColor);
        w.mainCam->transform()->SetRotation(Quaternion(glm::radians(p.euler)));
        world.Step();
        for (Core::Portal* v : views) EXPECT_TRUE(v->viewClipAllowed()) << "the door views are cut to their screens";
        ExpectFrame(p.name);
    }
}

TEST(RenderIdentity, DoorsThatSeeEachOtherRecurse) {
    GR_REQUIRE_GL();
    TestWorld world;
    TwoWorlds w = BuildTwoWorlds({.showScreens = false, .handToMainCamera = false});
    RenderSettings::SetSkybox(GradientSky({0.5f, 0.2f, 0.6f, 1}, {0.9f, 0.6f, 0.3f, 1}));
    Runtime::Get().FindGameObject("Monster Backdrop")->SetActive(false);
    LitBoxes(MonsterOrigin, {0.3f, 0.8f, 0.4f, 1}, 12);
    Box(MonsterOrigin + Vector3(0.6f, 2.2f, 2), {0.8f, 0.8f, 0.8f}, {0.95f, 0.9f, 0.1f, 1}, "Between");
    // b right behind a in the same world, both shown: b is seen through a at every depth.
    Core::PortalSettings s;
    s.recursionLimit = 5;
    s.position = MonsterOrigin + Vector3(0, 2, 0);
    Core::Portal* a = Core::CreatePortal(s);
    s.position = MonsterOrigin + Vector3(0.5f, 2, 4);
    s.rotation = Quaternion(glm::radians(Vector3(0, 10, 0)));
    Core::Portal* b = Core::CreatePortal(s);
    a->SetLinkedPortal(b, true);
    a->TogglePortalMesh(true);
    b->TogglePortalMesh(true);
    w.driver->GetPortals({a, b});
    w.mainCam->SetClearFlags(CameraClearFlags::Skybox);
    w.PlaceCamera(MonsterOrigin, {0.8f, 0.3f, -9}, MonsterColor);
    world.Step();
    ASSERT_GT(RenderStats::frame().cameraRenders, 3) << "the pair must recurse";
    ExpectFrame("doors_recursing");
}
