/*
 * Keeps the run's list of enabled renderers and turns mesh renderers into draw items. OnEnable and
 * OnDisable maintain the list. Draw pairs the mesh's sub-meshes with the materials and passes each
 * pair to DrawContext::Add, which stores it with its queue and view depth.
 */
#include "platform/render/Renderer.h"

#include <algorithm>

#include "platform/core/GameObject.h"
#include "platform/core/Runtime.h"
#include "platform/render/DrawContext.h"
#include "platform/render/RenderPipeline.h"
#include "platform/time/Time.h"

namespace Engine {

namespace {
// A run's enabled renderers (Engine::RunState: the list ends with the run).
struct RendererRun {
    std::vector<Renderer*> list;
};
std::vector<Renderer*>& Registered() { return RunState<RendererRun>().list; }
} // namespace

Renderer::Renderer() { RenderPipeline::Ensure(); }

Renderer::~Renderer() {
    // A renderer destroyed while still enabled has to leave the list, or it would hold a dangling
    // pointer.
    if (_registered) {
        auto& l = Registered();
        l.erase(std::remove(l.begin(), l.end(), this), l.end());
    }
}

void Renderer::OnEnable() {
    if (_registered) return;
    Registered().push_back(this);
    _registered = true;
}

void Renderer::OnDisable() {
    if (!_registered) return;
    auto& l = Registered();
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
    _registered = false;
}

const std::vector<Renderer*>& Renderer::All() { return Registered(); }

// In frame 10, a renderer last marked in frame 9 or 10 counts as visible, one marked in frame 8
// does not. The initial -1000 keeps a new renderer invisible.
bool Renderer::isVisible() const { return _visibleFrame >= Time::frameCount() - 1; }

void Renderer::SetSharedMaterials(std::vector<std::shared_ptr<Material>> m) {
    _materials = std::move(m);
    // The new materials are shared again, so the next materials() call clones them.
    _instanced = false;
}

void Renderer::SetSharedMaterial(std::shared_ptr<Material> m) {
    if (_materials.empty()) _materials.push_back(std::move(m));
    else _materials[0] = std::move(m);
    _instanced = false;
}

const std::vector<std::shared_ptr<Material>>& Renderer::materials() {
    // The clones replace the entries in _materials, so sharedMaterials() and Draw see them too.
    // Null entries stay null.
    if (!_instanced) {
        for (auto& m : _materials)
            if (m) m = std::make_shared<Material>(*m);
        _instanced = true;
    }
    return _materials;
}

Material* Renderer::material() {
    auto& m = materials();
    return m.empty() ? nullptr : m[0].get();
}

void DrawContext::Add(const Mesh& mesh, int subMesh, const Material& material, const Matrix4x4& model) {
    Item it;
    // The item keeps plain pointers, so mesh and material must stay alive until it is drawn.
    it.call.mesh = &mesh;
    it.call.subMesh = subMesh;
    it.call.material = &material;
    it.call.model = model;
    it.queue = material.renderQueue();
    Vector3 c = Vector3(pass.view * model * Vector4(mesh.bounds().center, 1.f));
    // The camera looks along negative z in view space: a centre at z = -5 gets depth 5, and larger
    // means farther.
    it.depth = -c.z;
    items.push_back(it);
}

MeshFilter* MeshRenderer::Filter() const {
    if (MeshFilter* mf = _filter.Get()) return mf;
    MeshFilter* mf = GetComponent<MeshFilter>();
    _filter = Ref<MeshFilter>(mf);
    return mf;
}

Bounds MeshRenderer::bounds() const {
    auto* mf = Filter();
    Bounds local;
    if (mf && mf->sharedMesh()) local = mf->sharedMesh()->bounds();
    return local.Transformed(transform()->localToWorldMatrix());
}

void MeshRenderer::Draw(DrawContext& ctx) {
    auto* mf = Filter();
    if (!mf || !mf->sharedMesh() || _materials.empty()) return;
    const Mesh& mesh = *mf->sharedMesh();
    Matrix4x4 model = transform()->localToWorldMatrix();
    // With 2 sub-meshes and 3 materials, i = 2 draws sub-mesh 1 again with material 2. With 3
    // sub-meshes and 1 material, i = 1 and 2 are skipped below.
    int n = std::max(mesh.subMeshCount(), static_cast<int>(_materials.size()));
    for (int i = 0; i < n; ++i) {
        // Extra materials draw the last sub-mesh again (as the usual engines do).
        int sub = std::min(i, mesh.subMeshCount() - 1);
        auto& mat = _materials[static_cast<size_t>(std::min(i, static_cast<int>(_materials.size()) - 1))];
        if (i >= static_cast<int>(_materials.size()) || !mat) continue;
        ctx.Add(mesh, sub, *mat, model);
    }
}

GameObject* CreatePrimitive(PrimitiveType type, const std::string& name, Transform* parent) {
    // Indexed by the enum value, so the order must match PrimitiveType.
    static const char* names[] = {"Sphere", "Cylinder", "Cube", "Plane", "Quad"};
    auto* go = CreateGameObject(name.empty() ? names[static_cast<int>(type)] : name, parent);
    go->AddComponent<MeshFilter>()->SetSharedMesh(Mesh::GetPrimitive(type));
    go->AddComponent<MeshRenderer>()->SetSharedMaterial(std::make_shared<Material>(Shader::Get(ShaderKind::Standard)));
    return go;
}

} // namespace Engine
