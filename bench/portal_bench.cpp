// Frame cost of the portal views, offscreen GL at 540x960 (Mesa): two worlds of 300 boxes each,
// seen with no portal, with one armed gate (two screens) in view, and with recursion forced deep
// (a portal whose linked screen stands right behind it, recursionLimit 5); and the armed gate
// among 36 doors of six worlds, to show that hidden doors add nothing. Counters give camera
// renders and draw calls per frame; compare each frame time with the no-portal one. Each world is a
// layer of its own, as in a level.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/core/Debug.h"
#include "platform/core/Runtime.h"
#include "platform/input/Screen.h"
#include "platform/render/RenderPipeline.h"
#include "platform/time/Time.h"
#include "platform/window/Window.h"
#include "portals/PortalScene.h"

using namespace Engine;
using namespace PortalTest;

namespace {
// GL programs go before the context does (at exit too).
struct OffscreenHost {
    std::unique_ptr<Window> window;
    OffscreenHost() {
        WindowOptions o;
        o.width = 540;
        o.height = 960;
        o.offscreen = true;
        o.vsync = false;
        window = Window::Create(o);
        if (window) Graphics::SetDevice(CreateGlDevice());
    }
    ~OffscreenHost() {
        Graphics::UseNullDevice();
        window.reset();
    }
};
Window* OffscreenGl() {
    static OffscreenHost host;
    return host.window.get();
}

// Waits for the GPU so that a frame's time includes its drawing.
void Sync() { (void)Graphics::ReadPixel(nullptr, 0, 0); }

void Clutter(const Vector3& origin) {
    auto mat = std::make_shared<Material>("Standard");
    for (int i = 0; i < 300; ++i) {
        auto* b = CreatePrimitive(PrimitiveType::Cube);
        b->transform()->SetPosition(origin + Vector3((i % 20 - 10) * 2.f, 0.5f, 8 + (i / 20) * 2.f));
        b->GetComponent<MeshRenderer>()->SetSharedMaterial(mat);
    }
}

enum class BenchScene { NoPortal, ArmedGate, ArmedGateAmongMany, DeepRecursion };

// As in a level, each world is a layer and the cameras in a world see only its layer.
constexpr int CopLayer = 8, MonsterLayer = 9;
void SetLayerTree(GameObject* go, int layer) {
    go->SetLayer(layer);
    for (Transform* c : go->transform()->children()) SetLayerTree(c->gameObject(), layer);
}
void LayerByWorld() {
    for (Renderer* r : Renderer::All()) {
        GameObject* root = r->gameObject();
        while (root->transform()->parent()) root = root->transform()->parent()->gameObject();
        if (root->GetComponent<Camera>() && root->CompareTag("MainCamera")) continue;
        const int layer = root->transform()->position().x > 50 ? MonsterLayer : CopLayer;
        SetLayerTree(root, layer);
        for (Camera* c : root->GetComponentsInChildren<Camera>(true)) c->SetCullingMask(1 << layer);
    }
}

void Build(BenchScene scene) {
    TwoWorlds w = BuildTwoWorlds({.showScreens = false, .handToMainCamera = false});
    Clutter(CopOrigin);
    Clutter(MonsterOrigin);
    w.PlaceCamera(MonsterOrigin, {0, 1, -12}, MonsterColor);
    if (scene == BenchScene::NoPortal) return;
    std::vector<Core::Portal*> portals;
    Core::PortalSettings s;
    s.clearFlags = CameraClearFlags::SolidColor;
    if (scene == BenchScene::ArmedGateAmongMany) {
        // A level's worth: six worlds of three gates, every door handed to the main camera, only
        // the gate in view armed. The hidden ones must cost nothing.
        std::vector<Core::Portal*> doors;
        for (int world = 0; world < 6; ++world)
            for (int gate = 0; gate < 3; ++gate)
                for (float x : {-2.5f, 2.5f}) {
                    Vector3 origin = world == 0 ? MonsterOrigin : (world == 1 ? CopOrigin : Vector3(200.f * world, 0, 0));
                    s.position = origin + Vector3(x, 2, 40.f * gate);
                    doors.push_back(Core::CreatePortal(s));
                }
        // The worlds pair up (0-1, 2-3, 4-5): each door with the same door of its partner world.
        const size_t perWorld = 6;
        for (size_t k = 0; k < doors.size(); k += 2 * perWorld)
            for (size_t d = 0; d < perWorld; ++d) doors[k + d]->SetLinkedPortal(doors[(k + perWorld + d) % doors.size()], true);
        doors[0]->TogglePortalMesh(true);
        doors[1]->TogglePortalMesh(true);
        portals = doors;
    } else if (scene == BenchScene::ArmedGate) {
        // A gate in Monster: left and right doors, each linked to a door in Cop (not armed there).
        for (float x : {-2.5f, 2.5f}) {
            s.background = CopColor;
            s.position = CopOrigin + Vector3(x, 2, 0);
            Core::Portal* far = Core::CreatePortal(s);
            s.background = MonsterColor;
            s.position = MonsterOrigin + Vector3(x, 2, 0);
            Core::Portal* door = Core::CreatePortal(s);
            door->SetLinkedPortal(far, true);
            door->TogglePortalMesh(true);
            portals.push_back(door);
            portals.push_back(far);
        }
    } else {
        // b right behind a, both shown: b is seen through a at every depth.
        s.recursionLimit = 5;
        s.position = MonsterOrigin + Vector3(0, 2, 0);
        Core::Portal* a = Core::CreatePortal(s);
        s.position = MonsterOrigin + Vector3(0, 2, 4);
        Core::Portal* b = Core::CreatePortal(s);
        a->SetLinkedPortal(b, true);
        a->TogglePortalMesh(true);
        b->TogglePortalMesh(true);
        portals = {a, b};
    }
    LayerByWorld();
    w.driver->GetPortals(portals);
}

void Run(benchmark::State& state, BenchScene scene) {
    Debug::SetStderrEnabled(false);
    if (!OffscreenGl()) { state.SkipWithError("no offscreen GL"); return; }
    Runtime rt(std::make_unique<ManualClock>(1.0 / 60));
    Build(scene);
    for (int i = 0; i < 3; ++i) rt.Frame(); // uploads and view textures happen here
    Sync();
    long draws = 0, cams = 0, frames = 0;
    for (auto _ : state) {
        rt.Frame();
        Sync();
        draws += RenderStats::frame().drawCalls;
        cams += RenderStats::frame().cameraRenders;
        ++frames;
    }
    state.counters["camera_renders"] = static_cast<double>(cams) / frames;
    state.counters["draw_calls"] = static_cast<double>(draws) / frames;
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
} // namespace

static void BM_FrameNoPortalGl(benchmark::State& s) { Run(s, BenchScene::NoPortal); }
static void BM_FrameArmedGateGl(benchmark::State& s) { Run(s, BenchScene::ArmedGate); }
static void BM_FrameArmedGateAmongManyGl(benchmark::State& s) { Run(s, BenchScene::ArmedGateAmongMany); }
static void BM_FrameDeepRecursionGl(benchmark::State& s) { Run(s, BenchScene::DeepRecursion); }
BENCHMARK(BM_FrameNoPortalGl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameArmedGateGl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameArmedGateAmongManyGl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameDeepRecursionGl)->Unit(benchmark::kMillisecond);
