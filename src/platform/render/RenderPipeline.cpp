/*
 * Runs one rendered frame and holds the state that frame needs. RenderFrame goes through the
 * cameras, then the overlay passes, then a requested screenshot, and screen work goes to the
 * device kept in DeviceSlot. That device outlives a run, while settings, counters, options, the
 * cull hook and the passes live in PipelineRun and are reached through P(). Ensure has to run once
 * in a run before its Render phase draws frames.
 */
#include "platform/render/RenderPipeline.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <stb/stb_image_write.h>

#include "platform/core/Debug.h"
#include "platform/core/Runtime.h"
#include "platform/input/Screen.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/Texture.h"

namespace Engine {

namespace {
// Accepts passes and draws without effect. ReadPixels returns false and leaves the buffer
// untouched, which is how ReadPixel and CaptureNow learn that there is no image.
class NullDevice final : public RenderDevice {
public:
    bool isNull() const override { return true; }
    const char* name() const override { return "null"; }
    void BeginPass(RenderTexture*, int, int, const Rect&) override {}
    void SetPassClip(const Rect*) override {}
    void SetPassReadsOwnTarget(bool) override {}
    void Clear(bool, bool, const Color&) override {}
    void DrawSky(const Material&, const PassInfo&, bool) override {}
    void DrawMesh(const DrawCall&, const PassInfo&) override {}
    bool ReadPixels(RenderTexture*, int, int, int, int, std::vector<uint8_t>&) override { return false; }
    void ReleaseTexture(RenderTexture&) override {}
};

struct SettingsState {
    Color ambient{0.45f, 0.45f, 0.5f, 1.f};
    Vector3 sunDir = glm::normalize(Vector3(-0.3f, -1.f, 0.5f));
    Color sunColor{0.75f, 0.75f, 0.7f, 1.f};
    std::shared_ptr<Material> skybox;
};

struct Pass { int id; int order; std::function<void()> fn; };

// The device belongs to the window, not to a run: it stays from run to run. Everything a run
// made on it (meshes' and textures' GL objects, the UI's batches) goes with the run, which every
// host ends before it replaces or drops the device; a device that goes first frees them itself.
std::unique_ptr<RenderDevice>& DeviceSlot() {
    static std::unique_ptr<RenderDevice> device = CreateNullDevice();
    return device;
}

// A run's scene settings, hooks, counters and options (Engine::RunState: they end with the run).
struct PipelineRun {
    RenderCounters total, frame;
    SettingsState settings;
    Event<> beforeMainCull;
    std::vector<Pass> passes;
    int nextPass = 1;
    std::string pendingShot;
    bool hooked = false; // joined the run's Render phase
    RenderOptions options = [] {
        // Only the exact value "1" selects the reference mode; an unset variable or another value
        // gives the defaults. It is read again for each new PipelineRun.
        const char* env = std::getenv("GR_RENDER_REFERENCE");
        return env && std::string(env) == "1" ? RenderOptions::Reference() : RenderOptions{};
    }();
};
PipelineRun& P() { return RunState<PipelineRun>(); }
} // namespace

std::unique_ptr<RenderDevice> CreateNullDevice() { return std::make_unique<NullDevice>(); }

RenderCounters& RenderStats::total() { return P().total; }
RenderCounters& RenderStats::frame() { return P().frame; }
void RenderStats::Reset() { P().total = {}; P().frame = {}; }

Color RenderSettings::ambientLight() { return P().settings.ambient; }
void RenderSettings::SetAmbientLight(const Color& c) { P().settings.ambient = c; }
Vector3 RenderSettings::sunDirection() { return P().settings.sunDir; }
void RenderSettings::SetSunDirection(const Vector3& d) {
    // A vector of nearly zero length has no direction and normalising it would divide by about
    // zero, so the previous direction stays.
    if (glm::length(d) > 1e-6f) P().settings.sunDir = glm::normalize(d);
}
Color RenderSettings::sunColor() { return P().settings.sunColor; }
void RenderSettings::SetSunColor(const Color& c) { P().settings.sunColor = c; }
std::shared_ptr<Material> RenderSettings::skybox() { return P().settings.skybox; }
void RenderSettings::SetSkybox(std::shared_ptr<Material> m) { P().settings.skybox = std::move(m); }

const RenderOptions& RenderOptions::Current() { return P().options; }
void RenderOptions::Set(const RenderOptions& options) { P().options = options; }

RenderDevice& Graphics::device() { return *DeviceSlot(); }
void Graphics::SetDevice(std::unique_ptr<RenderDevice> d) {
    // The old device goes first (its GL objects while its context is current), then the new one comes.
    DeviceSlot().reset();
    // Null installs the null device, so device() has an object to dereference afterwards.
    DeviceSlot() = d ? std::move(d) : CreateNullDevice();
}
void Graphics::UseNullDevice() { SetDevice(nullptr); }

Graphics::Color32 Graphics::ReadPixel(RenderTexture* source, int x, int y) {
    std::vector<uint8_t> px;
    Color32 c;
    // When the read fails, c keeps its zero defaults.
    if (device().ReadPixels(source, x, y, 1, 1, px) && px.size() >= 4) c = {px[0], px[1], px[2], px[3]};
    return c;
}

void RenderPipeline::Ensure() {
    Runtime* rt = Runtime::Current();
    if (!rt) return;
    auto& p = P();
    // The flag lives in the run's state, so a run gets one hook however often this is called, and
    // the next run hooks again.
    if (p.hooked) return;
    p.hooked = true;
    rt->AddHook(Phase::Render, [] { RenderFrame(); }, 0);
}

void RenderPipeline::RenderFrame() {
    auto& p = P();
    p.frame = {};
    Camera* mainCam = Camera::main();
    bool screenDrawn = false;
    for (Camera* cam : Camera::allCameras()) {
        if (cam->IsDestroyed() || !cam->isActiveAndEnabled()) continue;
        // Cameras earlier in the list have already rendered at this point. A disabled or destroyed
        // main camera is skipped above, so the event is not raised for it.
        if (cam == mainCam) p.beforeMainCull.Raise();
        if (!cam->targetTexture()) screenDrawn = true;
        cam->Render();
    }
    // With no camera drawing to the screen, the overlays would land on whatever the screen held
    // before, so it is bound and cleared to black first.
    if (!screenDrawn) {
        Rect full(0, 0, static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));
        Graphics::device().BeginPass(nullptr, Screen::width(), Screen::height(), full);
        Graphics::device().Clear(true, true, Color::Black());
    }
    // Works on a copy because a pass may add or remove passes while it runs; such a change takes
    // effect in the next frame.
    auto passes = p.passes;
    for (auto& pass : passes) pass.fn();
    if (!p.pendingShot.empty()) {
        std::string path = std::move(p.pendingShot);
        // Emptied before the capture, so HasPending turns false and a failed capture is not tried
        // again every frame.
        p.pendingShot.clear();
        ScreenCapture::CaptureNow(path);
    }
}

Event<>& RenderPipeline::BeforeMainCameraCull() {
    Ensure();
    return P().beforeMainCull;
}

int RenderPipeline::AddOverlayPass(std::function<void()> pass, int order) {
    auto& p = P();
    Pass x{p.nextPass++, order, std::move(pass)};
    // Inserts after the passes of equal order, so these run in the order they were added. With
    // orders 0, 0, 100 in the list, a new 0 goes to index 2, before the 100.
    auto pos = std::upper_bound(p.passes.begin(), p.passes.end(), x, [](const Pass& a, const Pass& b) { return a.order < b.order; });
    p.passes.insert(pos, std::move(x));
    return p.nextPass - 1;
}

void RenderPipeline::RemoveOverlayPass(int id) {
    auto& v = P().passes;
    // An unknown id removes nothing.
    v.erase(std::remove_if(v.begin(), v.end(), [&](const Pass& x) { return x.id == id; }), v.end());
}

void ScreenCapture::CaptureScreenshot(const std::string& path) {
    RenderPipeline::Ensure();
    // One request is held at a time: a second path given before the next frame replaces the first.
    P().pendingShot = path;
}

bool ScreenCapture::HasPending() { return !P().pendingShot.empty(); }

bool ScreenCapture::CaptureNow(const std::string& path) {
    int w = Screen::width(), h = Screen::height();
    std::vector<uint8_t> px;
    if (!Graphics::device().ReadPixels(nullptr, 0, 0, w, h, px)) {
        Debug::LogError("Screenshot not possible without a GL window: " + path);
        return false;
    }
    // PNG rows go top to bottom; GL rows come bottom to top.
    stbi_flip_vertically_on_write(1);
    // Four channels of one byte each, so a row takes w * 4 bytes with no padding.
    if (!stbi_write_png(path.c_str(), w, h, 4, px.data(), w * 4)) {
        Debug::LogError("Screenshot could not be written: " + path);
        return false;
    }
    return true;
}

} // namespace Engine
