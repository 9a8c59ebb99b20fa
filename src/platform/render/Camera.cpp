/*
 * Draws the scene from each camera and converts points between world, viewport and pixel space.
 * Matrices and pixel sizes are worked out on demand from the transform and the current target, so
 * nothing here needs refreshing when either changes. Render raises its hook, culls the registered
 * renderers, lets the rest queue draws in a DrawContext, then sorts those and submits them to the
 * device. The list of enabled cameras, the hook and the scratch lists live in one per-run state;
 * OnEnable and OnDisable maintain the list that main and allCameras read.
 */
#include "platform/render/Camera.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/core/Runtime.h"
#include "platform/core/Transform.h"
#include "platform/input/Screen.h"
#include "platform/render/DrawContext.h"
#include "platform/render/Material.h"
#include "platform/render/RenderPipeline.h"
#include "platform/render/Renderer.h"
#include "platform/render/Texture.h"
#include "platform/time/Time.h"

namespace Engine {

namespace {
// Lists reused from pass to pass, one set per nesting level (a hook may render another camera).
struct PassScratch {
    std::vector<Renderer*> renderers;
    std::vector<DrawContext::Item> items;
};

// A run's cameras (Engine::RunState: they end with the run).
struct CameraRun {
    // Not owned, in the order the cameras were enabled.
    std::vector<Camera*> enabled;
    Event<Camera*> preCull;
    // Held by pointer so that a set keeps its address when a nested pass grows this vector; the
    // outer pass still holds a reference into it.
    std::vector<std::unique_ptr<PassScratch>> scratch;
    // Number of leases now held, which is also the index of the next free set.
    size_t passDepth = 0;
};
CameraRun& C() { return RunState<CameraRun>(); }
std::vector<Camera*>& Enabled() { return C().enabled; }

// Borrows one scratch set for the length of a pass. The destructor returns it, so an early return
// from Render also restores the depth.
struct ScratchLease {
    // Must stay declared before s: members are initialised in this order, and Take needs run.
    CameraRun& run;
    PassScratch& s;
    ScratchLease() : run(C()), s(Take(run)) {}
    ~ScratchLease() { --run.passDepth; }
    // The first pass at depth 0 creates set 0 and raises the depth to 1; a pass nested in it gets
    // set 1. Sets are kept for later passes.
    static PassScratch& Take(CameraRun& run) {
        if (run.scratch.size() <= run.passDepth) run.scratch.push_back(std::make_unique<PassScratch>());
        return *run.scratch[run.passDepth++];
    }
};
} // namespace

Camera::Camera() { RenderPipeline::Ensure(); }

// Removes the pointer here too, so that the list cannot dangle if the camera goes without
// OnDisable.
Camera::~Camera() {
    auto& l = Enabled();
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
}

void Camera::OnEnable() {
    auto& l = Enabled();
    // A second entry would make allCameras return this camera twice.
    if (std::find(l.begin(), l.end(), this) == l.end()) l.push_back(this);
}

void Camera::OnDisable() {
    auto& l = Enabled();
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
}

Event<Camera*>& Camera::PreCull() { return C().preCull; }
Event<>& Camera::BeforeMainCameraCull() {
    RenderPipeline::Ensure();
    return RenderPipeline::BeforeMainCameraCull();
}

int Camera::pixelWidth() const {
    int w = _target ? _target->width() : Screen::width();
    // Rounded to the nearest pixel and at least 1, so aspect never divides by zero. Half of a 1001
    // pixel target gives 501.
    return std::max(1, static_cast<int>(std::lround(w * _rect.width)));
}

int Camera::pixelHeight() const {
    int h = _target ? _target->height() : Screen::height();
    return std::max(1, static_cast<int>(std::lround(h * _rect.height)));
}

float Camera::aspect() const {
    if (_aspect > 0) return _aspect;
    return static_cast<float>(pixelWidth()) / static_cast<float>(pixelHeight());
}

Matrix4x4 Camera::worldToCameraMatrix() const {
    const Transform* t = transform();
    // Only position and rotation enter the pose, so a scaled parent does not distort the view. For
    // an unrotated camera at the origin, world (0, 0, 5) becomes (0, 0, -5).
    Matrix4x4 pose = glm::translate(Matrix4x4(1.f), t->position()) * glm::mat4_cast(t->rotation());
    return glm::scale(Matrix4x4(1.f), Vector3(1, 1, -1)) * glm::inverse(pose);
}

Matrix4x4 Camera::projectionMatrix() const {
    // An override is returned as it is: field of view, aspect and clip distances have no effect
    // then.
    if (_hasProjOverride) return _projOverride;
    return glm::perspective(_fov * Mathf::Deg2Rad, aspect(), _near, _far);
}

static float Sgn(float a) { return a > 0.f ? 1.f : (a < 0.f ? -1.f : 0.f); }

Matrix4x4 Camera::CalculateObliqueMatrix(const Vector4& clipPlane) const {
    // Replace the third row so that the near plane lies on clipPlane; q is the frustum corner opposite
    // the plane, which pins the far plane so that depth still spans -1..1.
    Matrix4x4 p = projectionMatrix();
    Vector4 q = glm::inverse(p) * Vector4(Sgn(clipPlane.x), Sgn(clipPlane.y), 1.f, 1.f);
    float dq = glm::dot(clipPlane, q);
    // The plane passes through the far corner, so no scale can be found; the plain projection is
    // returned.
    if (std::abs(dq) < 1e-12f) return p;
    // Scaled so that dot(c, q) = 2. With row 3 subtracted below, clip z + w equals dot(c, point):
    // 0 on the plane, which is depth -1, and 2 at q, where w is 1, which is depth 1. The indices
    // are [column][row].
    Vector4 c = clipPlane * (2.f / dq);
    p[0][2] = c.x - p[0][3];
    p[1][2] = c.y - p[1][3];
    p[2][2] = c.z - p[2][3];
    p[3][2] = c.w - p[3][3];
    return p;
}

Vector3 Camera::WorldToViewportPoint(const Vector3& world) const {
    Vector4 view = worldToCameraMatrix() * Vector4(world, 1.f);
    Vector4 clip = projectionMatrix() * view;
    float w = clip.w;
    // A point level with the camera has w = 0 under a perspective projection. Behind the camera w
    // is negative and x and y come out mirrored, so callers should check that z is positive.
    if (std::abs(w) < 1e-12f) w = 1e-12f;
    return {(clip.x / w + 1.f) * 0.5f, (clip.y / w + 1.f) * 0.5f, -view.z};
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
    Vector3 v = WorldToViewportPoint(world);
    int tw = _target ? _target->width() : Screen::width();
    int th = _target ? _target->height() : Screen::height();
    // With a rect starting at x 0.5 and 0.5 wide on an 800 pixel target, viewport x 0.5 lands at
    // (0.5 + 0.25) * 800 = 600.
    return {(_rect.x + v.x * _rect.width) * tw, (_rect.y + v.y * _rect.height) * th, v.z};
}

Vector3 Camera::ViewportToWorldPoint(const Vector3& v) const {
    // A point at depth z in view space lies on the ray through (x, y) of the near plane.
    Matrix4x4 invProj = glm::inverse(projectionMatrix());
    Vector4 ndc(v.x * 2.f - 1.f, v.y * 2.f - 1.f, -1.f, 1.f);
    Vector4 onNear = invProj * ndc;
    Vector3 dir = Vector3(onNear) / onNear.w;
    if (std::abs(dir.z) < 1e-12f) dir.z = -1e-12f;
    // Stretches the ray until its depth is v.z: a near point at z -0.3 and a wanted depth of 3
    // give a factor of 10.
    Vector3 viewPt = dir * (v.z / -dir.z);
    return Vector3(cameraToWorldMatrix() * Vector4(viewPt, 1.f));
}

void Camera::Render() {
    // Raised before any camera state is read, so a handler can still move this camera or change
    // its target or clip. A camera rendered by the handler finishes before this pass begins.
    C().preCull.Raise(this);
    RenderDevice& dev = Graphics::device();
    RenderStats::total().cameraRenders++;
    RenderStats::frame().cameraRenders++;

    int tw = _target ? _target->width() : Screen::width();
    int th = _target ? _target->height() : Screen::height();
    if (_target && !_target->IsCreated()) _target->Create();
    Rect vp(_rect.x * tw, _rect.y * th, _rect.width * tw, _rect.height * th);

    ScratchLease scratch;
    DrawContext ctx;
    // Moved out and handed back at both exits, so the list keeps its capacity from pass to pass.
    ctx.items = std::move(scratch.s.items);
    ctx.items.clear();
    ctx.camera = this;
    ctx.pass.view = worldToCameraMatrix();
    ctx.pass.projection = projectionMatrix();
    ctx.pass.cameraPosition = transform()->position();
    ctx.pass.targetWidth = tw;
    ctx.pass.targetHeight = th;
    ctx.pass.viewport = vp;

    const RenderOptions& options = RenderOptions::Current();
    dev.BeginPass(_target.get(), Screen::width(), Screen::height(), vp);
    // The clip, within the viewport; an empty one leaves nothing to clear or draw.
    const bool clipped = _hasPassClip && options.clipViewPasses;
    Rect clip = vp;
    if (clipped) {
        // Whole pixels (edges rounded outwards), so that culling and the device's scissor agree.
        const float x0 = std::floor(_passClip.x), y0 = std::floor(_passClip.y);
        // A clip from x 10.4 with width 5.2 ends at 15.6 and becomes 10 to 16, a width of 6.
        clip = Rect(x0, y0, std::ceil(_passClip.x + _passClip.width) - x0, std::ceil(_passClip.y + _passClip.height) - y0).Intersect(vp);
        if (clip.width <= 0 || clip.height <= 0) {
            scratch.s.items = std::move(ctx.items);
            return;
        }
        // Set before the clear below, which must stay inside the clip as well.
        dev.SetPassClip(&clip);
    }
    dev.SetPassReadsOwnTarget(_readsOwnTarget || !options.copyOnlyWhenRead);
    auto sky = RenderSettings::skybox();
    // The camera's own sky wins only while its component is active and holds a material.
    if (auto* own = GetComponent<Skybox>(); own && own->isActiveAndEnabled() && own->material()) sky = own->material();
    bool skyPending = false; // drawn after the opaque queues
    switch (_clearFlags) {
    case CameraClearFlags::Skybox:
        // The colour is cleared even with a sky, so the background shows when no material is set.
        dev.Clear(true, true, _background);
        if (sky && options.skyAfterOpaque) skyPending = true;
        else if (sky) dev.DrawSky(*sky, ctx.pass, false);
        break;
    case CameraClearFlags::SolidColor: dev.Clear(true, true, _background); break;
    case CameraClearFlags::Depth: dev.Clear(false, true, _background); break;
    case CameraClearFlags::Nothing: break;
    }

    auto planes = GeometryUtility::CalculateFrustumPlanes(ctx.pass.projection * ctx.pass.view);
    // The frustum of the clip alone: what lies wholly outside it cannot reach a pixel of the clip.
    std::array<Plane, 6> clipPlanes = planes;
    if (clipped) {
        // Clip edges in the viewport's -1..1 range. In an 800 pixel viewport at 0, a clip from 200
        // to 400 gives x0 = -0.5 and x1 = 0, hence scale 4 and offset 1 below, which map them to
        // -1 and 1.
        const float x0 = (clip.x - vp.x) / vp.width * 2.f - 1.f, x1 = (clip.x + clip.width - vp.x) / vp.width * 2.f - 1.f;
        const float y0 = (clip.y - vp.y) / vp.height * 2.f - 1.f, y1 = (clip.y + clip.height - vp.y) / vp.height * 2.f - 1.f;
        Matrix4x4 toClip(1.f); // maps [x0, x1] x [y0, y1] of clip space onto [-1, 1]
        toClip[0][0] = 2.f / (x1 - x0);
        // The offset sits in the w column, so it is right before the perspective divide.
        toClip[3][0] = -(x1 + x0) / (x1 - x0);
        toClip[1][1] = 2.f / (y1 - y0);
        toClip[3][1] = -(y1 + y0) / (y1 - y0);
        clipPlanes = GeometryUtility::CalculateFrustumPlanes(toClip * ctx.pass.projection * ctx.pass.view);
    }
    long frame = Time::frameCount();
    // Copy: a renderer's Draw never registers others, but hooks above might have.
    std::vector<Renderer*>& renderers = scratch.s.renderers;
    renderers.assign(Renderer::All().begin(), Renderer::All().end());
    for (Renderer* r : renderers) {
        if (!r->isActiveAndEnabled() || r->IsDestroyed()) continue;
        if (r->shadowCastingMode() == ShadowCastingMode::ShadowsOnly) continue;
        // Masking with 31 keeps the shift within the bits of the mask.
        if (!(_cullingMask & (1 << (r->gameObject()->layer() & 31)))) continue;
        if (!GeometryUtility::TestPlanesAABB(planes, r->bounds())) {
            RenderStats::frame().renderersCulled++;
            continue;
        }
        // Marked before the clip test: a renderer in the full frustum counts as visible even when
        // the clip skips its draw.
        r->_visibleFrame = frame;
        if (clipped && !GeometryUtility::TestPlanesAABB(clipPlanes, r->bounds())) continue;
        r->Draw(ctx);
    }

    // Opaque queues front to back, transparent back to front; stable within equal keys.
    std::stable_sort(ctx.items.begin(), ctx.items.end(), [](const DrawContext::Item& a, const DrawContext::Item& b) {
        if (a.queue != b.queue) return a.queue < b.queue;
        // From queue 2500 on, the farther item goes first, so that nearer ones blend over it:
        // depth 9 before depth 5.
        if (a.queue >= 2500) return a.depth > b.depth;
        return a.depth < b.depth;
    });
    for (auto& it : ctx.items) {
        // The sky goes in just before the first transparent item, which then blends over it. With
        // no such item it is drawn after the loop.
        if (skyPending && it.queue >= 2500) {
            dev.DrawSky(*sky, ctx.pass, true);
            skyPending = false;
        }
        dev.DrawMesh(it.call, ctx.pass);
        RenderStats::frame().drawCalls++;
        RenderStats::total().drawCalls++;
        long tris = static_cast<long>(it.call.mesh->GetTriangles(it.call.subMesh).size() / 3);
        RenderStats::frame().triangles += tris;
        RenderStats::total().triangles += tris;
    }
    if (skyPending) dev.DrawSky(*sky, ctx.pass, true);
    ctx.items.clear();
    scratch.s.items = std::move(ctx.items);
}

Camera* Camera::main() {
    // Enabling order decides here, not depth; disabling and enabling a camera again moves it to
    // the back.
    for (Camera* c : Enabled())
        if (c->isActiveAndEnabled() && !c->IsDestroyed() && c->CompareTag("MainCamera")) return c;
    return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
    std::vector<Camera*> out;
    for (Camera* c : Enabled())
        if (c->isActiveAndEnabled() && !c->IsDestroyed()) out.push_back(c);
    // Stable, so cameras of equal depth keep their enabling order.
    std::stable_sort(out.begin(), out.end(), [](Camera* a, Camera* b) { return a->depth() < b->depth(); });
    return out;
}

} // namespace Engine
