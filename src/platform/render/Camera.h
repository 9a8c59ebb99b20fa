#pragma once
// A perspective camera. View space looks down −Z (OpenGL style): worldToCameraMatrix =
// Scale(1, 1, −1) × inverse(camera pose); projectionMatrix is OpenGL clip space (depth −1..1).
//
// Enabled cameras render every frame (by depth, lowest first) into the screen or their target
// texture. A disabled camera is skipped by the loop but can be rendered by hand with Render().
#include <memory>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/render/Geometry.h"

namespace Engine {

class Material;
class RenderTexture;

// A sky of its own for the camera on the same object: a camera that clears with Skybox draws
// this material instead of RenderSettings' (a portal camera shows the sky of the world it looks
// into, not the one the player stands in). Without a material the scene's sky is used.
class Skybox : public Component {
public:
    const std::shared_ptr<Material>& material() const { return _material; }
    void SetMaterial(std::shared_ptr<Material> m) { _material = std::move(m); }

private:
    std::shared_ptr<Material> _material;
};

enum class CameraClearFlags { Skybox, SolidColor, Depth, Nothing };

class Camera : public Component {
public:
    Camera();
    ~Camera() override;

    float fieldOfView() const { return _fov; } // vertical, degrees
    void SetFieldOfView(float deg) { _fov = deg; }
    float nearClipPlane() const { return _near; }
    void SetNearClipPlane(float v) { _near = v; }
    float farClipPlane() const { return _far; }
    void SetFarClipPlane(float v) { _far = v; }
    // Width / height of the target unless set by hand (ResetAspect goes back).
    float aspect() const;
    void SetAspect(float a) { _aspect = a; }
    void ResetAspect() { _aspect = 0; }
    float depth() const { return _depth; }
    void SetDepth(float d) { _depth = d; }
    int cullingMask() const { return _cullingMask; }
    void SetCullingMask(int m) { _cullingMask = m; }
    CameraClearFlags clearFlags() const { return _clearFlags; }
    void SetClearFlags(CameraClearFlags f) { _clearFlags = f; }
    Color backgroundColor() const { return _background; }
    void SetBackgroundColor(const Color& c) { _background = c; }
    // Normalised viewport rectangle on the target.
    Rect rect() const { return _rect; }
    void SetRect(const Rect& r) { _rect = r; }

    // Null = the screen.
    RenderTexture* targetTexture() const { return _target.get(); }
    const std::shared_ptr<RenderTexture>& targetTextureShared() const { return _target; }
    void SetTargetTexture(std::shared_ptr<RenderTexture> t) { _target = std::move(t); }
    int pixelWidth() const;
    int pixelHeight() const;

    Matrix4x4 worldToCameraMatrix() const;
    Matrix4x4 cameraToWorldMatrix() const { return glm::inverse(worldToCameraMatrix()); }
    // The perspective matrix from fov/aspect/near/far, or the override.
    Matrix4x4 projectionMatrix() const;
    void SetProjectionMatrix(const Matrix4x4& m) { _projOverride = m; _hasProjOverride = true; }
    void ResetProjectionMatrix() { _hasProjOverride = false; }
    bool usesProjectionOverride() const { return _hasProjOverride; }
    // This camera's projection with its near plane moved onto `clipPlane` (view space: points p with
    // dot(plane.xyz, p) + plane.w > 0 are kept); the far plane is tilted to match (oblique frustum).
    Matrix4x4 CalculateObliqueMatrix(const Vector4& clipPlane) const;

    // x, y in 0..1 across the view (y up), z = distance in front of the camera in world units.
    Vector3 WorldToViewportPoint(const Vector3& world) const;
    // x, y in target pixels, z as above.
    Vector3 WorldToScreenPoint(const Vector3& world) const;
    // World point at viewport (x, y) and distance z in front of the camera.
    Vector3 ViewportToWorldPoint(const Vector3& viewport) const;

    // Limits the next renders to a rectangle of the target (pixels; cleared by ResetPassClip): only
    // there is anything cleared or drawn, and what lies wholly outside it is not drawn at all. The
    // rest of the target keeps what it held. Used when only part of the target will be seen.
    void SetPassClip(const Rect& pixels) { _passClip = pixels; _hasPassClip = true; }
    void ResetPassClip() { _hasPassClip = false; }
    bool hasPassClip() const { return _hasPassClip; }
    Rect passClip() const { return _passClip; }
    // Whether something this camera draws may sample its own target texture (a portal's screen seen
    // through itself). Then a colour clear keeps a copy of the target for that; true by default.
    bool readsOwnTarget() const { return _readsOwnTarget; }
    void SetReadsOwnTarget(bool on) { _readsOwnTarget = on; }

    // Renders the scene from this camera now (also when disabled).
    void Render();

    // The first enabled, active camera tagged "MainCamera" (null if none).
    static Camera* main();
    // Enabled, active cameras in render order.
    static std::vector<Camera*> allCameras();

    // Raised for each camera just before it culls (every camera, hand-rendered ones too).
    static Event<Camera*>& PreCull();
    // Raised once per frame just before the main camera culls (= RenderPipeline::BeforeMainCameraCull).
    static Event<>& BeforeMainCameraCull();

    void OnEnable() override;
    void OnDisable() override;

private:
    float _fov = 60.f, _near = 0.3f, _far = 1000.f, _aspect = 0.f, _depth = 0.f;
    int _cullingMask = ~0;
    CameraClearFlags _clearFlags = CameraClearFlags::Skybox;
    Color _background{0.19f, 0.3f, 0.47f, 1.f};
    Rect _rect{0, 0, 1, 1};
    std::shared_ptr<RenderTexture> _target;
    Matrix4x4 _projOverride{1.f};
    bool _hasProjOverride = false;
    Rect _passClip;
    bool _hasPassClip = false;
    bool _readsOwnTarget = true;
};

} // namespace Engine
