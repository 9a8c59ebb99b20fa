#include "game/track/PrimitivePart.h"

#include "game/SceneFields.h"
#include "platform/core/GameObject.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/Renderer.h"

namespace CpiTemplate::Game::Scripts {

using namespace Engine;
namespace SceneFields = ::Game::Scripts::Helpers::SceneFields;

REGISTER_COMPONENT(PrimitivePart);

namespace {
PrimitiveType ShapeOf(const std::string& s) {
    if (s == "Sphere") return PrimitiveType::Sphere;
    if (s == "Cylinder") return PrimitiveType::Cylinder;
    if (s == "Plane") return PrimitiveType::Plane;
    if (s == "Quad") return PrimitiveType::Quad;
    return PrimitiveType::Cube;
}
} // namespace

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

void PrimitivePart::Awake() { Build(gameObject(), shape, color, shader); }

void PrimitivePart::LoadFields(const Json& f, TemplateContext&) {
    shape = SceneFields::String(f, "shape", shape);
    color = SceneFields::Color(f, "color", color);
    shader = SceneFields::String(f, "shader", shader);
}

Json PrimitivePart::SaveFields() const {
    return Json{{"shape", shape}, {"color", {color.r, color.g, color.b, color.a}}, {"shader", shader}};
}

} // namespace CpiTemplate::Game::Scripts
