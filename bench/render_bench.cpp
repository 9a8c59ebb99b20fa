// Frame cost of rendering: the demo scene and 2 000 boxes, offscreen GL at 540x960 (Mesa), and the
// same boxes on the null device (culling, sorting and bookkeeping only). Counters give draw calls
// and camera renders per frame.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Runtime.h"
#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"
#include "platform/render/RenderPipeline.h"
#include "platform/time/Time.h"
#include "platform/window/Window.h"
// The demo scene of the game program, built the same way as `gaterunner --demo`.
#include "../apps/gaterunner/Demo.cpp"

using namespace Engine;

namespace {
Window* OffscreenGl() {
    static std::unique_ptr<Window> win = [] {
        WindowOptions o;
        o.offscreen = true;
        o.vsync = false;
        auto w = Window::Create(o);
        if (w) Graphics::SetDevice(CreateGlDevice());
        return w;
    }();
    return win.get();
}

// Waits for the GPU so that a frame's time includes its drawing.
void Sync() { (void)Graphics::ReadPixel(nullptr, 0, 0); }

void BuildBoxes(int n) {
    auto* cam = CreateGameObject("Camera");
    cam->SetTag("MainCamera");
    cam->transform()->SetPosition({0, 20, -40});
    cam->transform()->LookAt({0, 0, 20});
    cam->AddComponent<Camera>();
    int side = 0;
    while (side * side < n) ++side;
    auto mat = std::make_shared<Material>("Standard");
    for (int i = 0; i < n; ++i) {
        auto* b = CreatePrimitive(PrimitiveType::Cube);
        b->transform()->SetPosition({(i % side - side / 2) * 1.5f, 0, (i / side) * 1.5f});
        b->GetComponent<MeshRenderer>()->SetSharedMaterial(mat);
    }
}

void Run(benchmark::State& state, bool gl, void (*build)()) {
    Debug::SetStderrEnabled(false);
    if (gl && !OffscreenGl()) { state.SkipWithError("no offscreen GL"); return; }
    if (!gl) Graphics::UseNullDevice();
    {
        Runtime rt(std::make_unique<ManualClock>(1.0 / 60));
        build();
        for (int i = 0; i < 3; ++i) rt.Frame(); // uploads and atlases happen here
        Sync();
        long draws = 0, cams = 0, frames = 0; // per-frame averages; the frame time is the wall time
        for (auto _ : state) {
            rt.Frame();
            if (gl) Sync();
            draws += RenderStats::frame().drawCalls;
            cams += RenderStats::frame().cameraRenders;
            ++frames;
        }
        state.counters["draw_calls"] = static_cast<double>(draws) / frames;
        state.counters["camera_renders"] = static_cast<double>(cams) / frames;
    }
    if (!gl && OffscreenGl()) Graphics::SetDevice(CreateGlDevice());
}
} // namespace

static void BM_DemoSceneGl(benchmark::State& s) { Run(s, true, [] { GateRunner::BuildDemoScene(); }); }
static void BM_Boxes2000Gl(benchmark::State& s) { Run(s, true, [] { BuildBoxes(2000); }); }
static void BM_Boxes2000Null(benchmark::State& s) { Run(s, false, [] { BuildBoxes(2000); }); }
BENCHMARK(BM_DemoSceneGl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Boxes2000Gl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Boxes2000Null)->Unit(benchmark::kMillisecond);
