#pragma once
// The per-frame render step: the before-cull hook of the main camera, every enabled camera by depth,
// then the overlay passes (UI canvases, debug panel) on the screen, then any requested screenshot.
// It joins the current runtime's Render phase on first use (a camera, canvas or explicit Ensure).
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Event.h"
#include "platform/core/Math.h"
#include "platform/render/RenderDevice.h"

namespace Engine {

class Material;

// Counters since the run started (`total`) and of the last rendered frame (`frame`).
struct RenderCounters {
    long cameraRenders = 0;
    long drawCalls = 0;
    long triangles = 0;
    long renderersCulled = 0;
};
class RenderStats {
public:
    static RenderCounters& total();
    static RenderCounters& frame();
    // Total camera renders since the run started (convenience for tests).
    static long cameraRenders() { return total().cameraRenders; }
    static void Reset();
};

// Scene-wide lighting and sky.
class RenderSettings {
public:
    static Color ambientLight();
    static void SetAmbientLight(const Color& c);
    // Direction the sunlight travels (world space, normalised on set).
    static Vector3 sunDirection();
    static void SetSunDirection(const Vector3& d);
    static Color sunColor();
    static void SetSunColor(const Color& c);
    // Drawn by cameras that clear with Skybox; null = the background colour.
    static std::shared_ptr<Material> skybox();
    static void SetSkybox(std::shared_ptr<Material> m);
};

// How much of each pass is drawn. Every restriction leaves the frame pixel for pixel as the full
// passes draw it; Reference() turns them all off (the full passes, for comparison in tests and
// benchmarks). GR_RENDER_REFERENCE=1 in the environment starts every run in the reference mode.
struct RenderOptions {
    // A portal's view pass draws only the rectangle its linked screen covers on the screen (the
    // clear, the sky and the geometry are cut to it; objects wholly outside it are culled).
    bool clipViewPasses = true;
    // A view pass copies its texture (for its own screen seen through itself) only when its linked
    // screen can be drawn in it.
    bool copyOnlyWhenRead = true;
    // The sky fills what the opaque geometry left empty, after it (so depth testing skips it there).
    bool skyAfterOpaque = true;
    // UI graphics whose every quad is fully transparent are not drawn.
    bool skipInvisibleUi = true;
    // UI batches whose vertices did not change since the last frame are not uploaded again.
    bool keepUnchangedUi = true;
    // Materials without a texture (or with the white one) skip the texture fetch.
    bool skipWhiteTexture = true;

    static RenderOptions Reference() { return {false, false, false, false, false, false}; }
    // The current run's options (every run starts with the defaults, or the reference mode).
    static const RenderOptions& Current();
    static void Set(const RenderOptions& options);
};

// The active back end. The null device is the default; the window layer switches to OpenGL.
class Graphics {
public:
    static RenderDevice& device();
    static bool isNull() { return device().isNull(); }
    // Takes over the device (pass CreateGlDevice() once a context is current).
    static void SetDevice(std::unique_ptr<RenderDevice> device);
    static void UseNullDevice();
    // One pixel of the screen or a render texture after rendering (RGBA8); {0,0,0,0} with the null device.
    struct Color32 { uint8_t r = 0, g = 0, b = 0, a = 0; };
    static Color32 ReadPixel(RenderTexture* source, int x, int y);
};

class RenderPipeline {
public:
    // Joins the current runtime's Render phase (once per runtime).
    static void Ensure();
    // Renders one frame now (what the Render phase runs).
    static void RenderFrame();
    // Raised each frame just before the main camera culls (subscribers may render other cameras).
    static Event<>& BeforeMainCameraCull();
    // Screen passes after the cameras, lower order first (UI at 0, debug panel at 100).
    // Returns an id for RemoveOverlayPass.
    static int AddOverlayPass(std::function<void()> pass, int order = 0);
    static void RemoveOverlayPass(int id);
};

// PNG of the screen as it is after the next rendered frame (or now, with CaptureNow).
class ScreenCapture {
public:
    static void CaptureScreenshot(const std::string& path);
    // Writes the current screen contents; false (and a logged error) when it cannot.
    static bool CaptureNow(const std::string& path);
    static bool HasPending();
};

} // namespace Engine
