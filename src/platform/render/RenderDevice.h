#pragma once
// The interface of a rendering back end: OpenGL 3.3 core (GlDevice) or the null device (no window).
// The pipeline above it culls, sorts and counts identically for both, so headless runs see the
// same numbers of camera renders and draws as windowed ones.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/Geometry.h"

namespace Engine {

class Material;
class Mesh;
class RenderTexture;

// Per-pass values that every draw of the pass shares.
struct PassInfo {
    Matrix4x4 view{1.f};
    Matrix4x4 projection{1.f};
    Vector3 cameraPosition{0, 0, 0};
    int targetWidth = 0, targetHeight = 0; // pixels of the bound target
    Rect viewport;                          // pixels
};

struct DrawCall {
    const Mesh* mesh = nullptr;
    int subMesh = 0;
    const Material* material = nullptr;
    Matrix4x4 model{1.f};
    bool scissor = false; // clip to scissorRect (pixels of the target)
    Rect scissorRect;
    bool depthTest = true;
};

class RenderDevice {
public:
    virtual ~RenderDevice() = default;
    virtual bool isNull() const = 0;
    virtual const char* name() const = 0;
    // Binds the target (null = the screen of `screenW` × `screenH`), creating its GPU side when needed.
    virtual void BeginPass(RenderTexture* target, int screenW, int screenH, const Rect& viewport) = 0;
    // Limits the current pass's clears and draws to `rect` (pixels of the target; null: the whole
    // viewport). BeginPass resets it.
    virtual void SetPassClip(const Rect* rect) = 0;
    // Whether something drawn in the current pass samples the pass's own target (then a colour
    // clear first keeps a copy of what the target held, and that copy is sampled). BeginPass sets it.
    virtual void SetPassReadsOwnTarget(bool reads) = 0;
    virtual void Clear(bool color, bool depth, const Color& c) = 0;
    // `behindGeometry`: drawn after the opaque geometry, only where none was drawn (the far plane);
    // otherwise drawn first, under everything.
    virtual void DrawSky(const Material& sky, const PassInfo& pass, bool behindGeometry) = 0;
    virtual void DrawMesh(const DrawCall& call, const PassInfo& pass) = 0;
    // RGBA8 rows bottom to top, from a render texture or (null) the screen; false if not possible.
    virtual bool ReadPixels(RenderTexture* source, int x, int y, int w, int h, std::vector<uint8_t>& rgba) = 0;
    // Frees the GPU side of a render texture now.
    virtual void ReleaseTexture(RenderTexture& t) = 0;
    // The window's real framebuffer size. When the screen (render resolution) differs, screen passes
    // draw into an internal target of the screen's size; ResolveScreen scales it onto the window.
    // Unset (0 x 0): screen passes draw straight into the window's framebuffer.
    virtual void SetDrawableSize(int /*width*/, int /*height*/) {}
    virtual void ResolveScreen() {}
};

std::unique_ptr<RenderDevice> CreateNullDevice();
// Needs a current OpenGL 3.3 core context (made by the window layer).
std::unique_ptr<RenderDevice> CreateGlDevice();

} // namespace Engine
