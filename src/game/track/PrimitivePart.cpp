/*
 * Gives an object a visible primitive shape from three data fields: the field table names them,
 * and Awake passes them to Build, which code can also call directly.
 */
#include "game/track/PrimitivePart.h"

#include "platform/core/GameObject.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/Renderer.h"
#include "platform/resources/FieldTable.h"

namespace CpiTemplate::Game::Scripts {

using namespace Engine;

REGISTER_COMPONENT(PrimitivePart);

namespace {
PrimitiveType ShapeOf(const std::string& s) {
    if (s == "Sphere") return PrimitiveType::Sphere;
    if (s == "Cylinder") return PrimitiveType::Cylinder;
    if (s == "Plane") return PrimitiveType::Plane;
    if (s == "Quad") return PrimitiveType::Quad;
    // Any other name, misspelt or empty, ends up as a cube.
    return PrimitiveType::Cube;
}
} // namespace

// Reuses a filter or renderer already on the object, so a second call changes the look instead of
// stacking components. The material is new on each call, so tinting one part leaves the others
// alone.
void PrimitivePart::Build(GameObject* go, const std::string& shape, const Color& color, const std::string& shader) {
    auto* filter = go->GetComponent<MeshFilter>();
    if (!filter) filter = go->AddComponent<MeshFilter>();
    filter->SetSharedMesh(Mesh::GetPrimitive(ShapeOf(shape)));
    auto* renderer = go->GetComponent<MeshRenderer>();
    if (!renderer) renderer = go->AddComponent<MeshRenderer>();
    auto mat = std::make_shared<Material>(shader);
    mat->SetColor(color);
    renderer->SetSharedMaterial(mat);
}

// The fields are read here once; changing them later has no effect until Build is called again.
void PrimitivePart::Awake() { Build(gameObject(), shape, color, shader); }

const FieldTable<PrimitivePart>& PrimitivePart::Fields() {
    static const auto table = FieldTable<PrimitivePart>()
                                  .Value("shape", &PrimitivePart::shape)
                                  .Value("color", &PrimitivePart::color)
                                  .Value("shader", &PrimitivePart::shader);
    return table;
}

} // namespace CpiTemplate::Game::Scripts
