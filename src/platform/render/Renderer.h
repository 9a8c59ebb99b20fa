#pragma once
// What makes an object visible: MeshFilter (which mesh) and MeshRenderer (how it is drawn).
#include <memory>
#include <vector>

#include "platform/core/Component.h"
#include "platform/render/Geometry.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"

namespace Engine {

class Camera;
struct DrawContext;

// On: drawn and casting shadows. ShadowsOnly: not drawn in the colour pass (only its shadow would be).
enum class ShadowCastingMode { Off, On, TwoSided, ShadowsOnly };

class MeshFilter : public Component {
public:
    const std::shared_ptr<Mesh>& sharedMesh() const { return _mesh; }
    void SetSharedMesh(std::shared_ptr<Mesh> m) { _mesh = std::move(m); }
    // The mesh of this filter (the same object as sharedMesh here; meshes are not cloned).
    const std::shared_ptr<Mesh>& mesh() const { return _mesh; }
    void SetMesh(std::shared_ptr<Mesh> m) { _mesh = std::move(m); }

private:
    std::shared_ptr<Mesh> _mesh;
};

// Base of every component that draws in camera passes. Active, enabled renderers are registered
// with the pipeline; each camera culls them by their world bounds.
class Renderer : public Component {
public:
    Renderer();
    ~Renderer() override;

    // The shared materials (one per sub-mesh).
    const std::vector<std::shared_ptr<Material>>& sharedMaterials() const { return _materials; }
    void SetSharedMaterials(std::vector<std::shared_ptr<Material>> m);
    std::shared_ptr<Material> sharedMaterial() const { return _materials.empty() ? nullptr : _materials[0]; }
    void SetSharedMaterial(std::shared_ptr<Material> m);
    // This renderer's own instances: cloned from the shared materials on first use.
    const std::vector<std::shared_ptr<Material>>& materials();
    Material* material();
    void SetMaterial(std::shared_ptr<Material> m) { SetSharedMaterial(std::move(m)); _instanced = true; }

    ShadowCastingMode shadowCastingMode() const { return _shadowMode; }
    void SetShadowCastingMode(ShadowCastingMode m) { _shadowMode = m; }
    bool receiveShadows() const { return _receiveShadows; }
    void SetReceiveShadows(bool on) { _receiveShadows = on; }
    int sortingOrder() const { return _sortingOrder; }
    void SetSortingOrder(int o) { _sortingOrder = o; }

    // World-space bounding box.
    virtual Bounds bounds() const = 0;
    // True when some camera drew it in the last frame.
    bool isVisible() const;

    // Pipeline side: append this renderer's draws for the camera.
    virtual void Draw(DrawContext& ctx) = 0;

    void OnEnable() override;
    void OnDisable() override;

    // Registered renderers (active and enabled), in registration order.
    static const std::vector<Renderer*>& All();

protected:
    friend class Camera;
    std::vector<std::shared_ptr<Material>> _materials;
    bool _instanced = false;
    ShadowCastingMode _shadowMode = ShadowCastingMode::On;
    bool _receiveShadows = true;
    int _sortingOrder = 0;
    long _visibleFrame = -1000;
    bool _registered = false;
};

class MeshRenderer : public Renderer {
public:
    Bounds bounds() const override;
    void Draw(DrawContext& ctx) override;

private:
    // The object's first live MeshFilter, looked up again only once the one found is destroyed
    // (cameras ask for it several times a frame).
    MeshFilter* Filter() const;
    mutable Ref<MeshFilter> _filter;
};

// An object with a MeshFilter of the primitive and a MeshRenderer with a new "Standard" material.
class GameObject;
class Transform;
GameObject* CreatePrimitive(PrimitiveType type, const std::string& name = "", Transform* parent = nullptr);

} // namespace Engine
