#include "portals/PortalTraveller.h"

#include <algorithm>

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "platform/resources/ComponentRegistry.h"
#include "portals/Portal.h"

using namespace Engine;

REGISTER_COMPONENT(PortalTraveller);

namespace {
// Copies the visible part of `source` (mesh filters and renderers, recursively) under `parent`.
// Each renderer of the copy gets material instances of its own, copied from the source's
// instances, so that the two can be sliced independently.
GameObject* CopyGraphics(GameObject* source, Transform* parent, const std::string& name) {
    GameObject* copy = CreateGameObject(name, parent);
    copy->SetTag(source->tag());
    copy->SetLayer(source->layer());
    Transform* st = source->transform();
    Transform* ct = copy->transform();
    ct->SetLocalPosition(st->localPosition());
    ct->SetLocalRotation(st->localRotation());
    ct->SetLocalScale(st->localScale());
    if (auto* mf = source->GetComponent<MeshFilter>()) copy->AddComponent<MeshFilter>()->SetSharedMesh(mf->sharedMesh());
    if (auto* mr = source->GetComponent<MeshRenderer>()) {
        auto* r = copy->AddComponent<MeshRenderer>();
        std::vector<std::shared_ptr<Material>> mats;
        for (auto& m : mr->materials()) mats.push_back(m ? std::make_shared<Material>(*m) : nullptr);
        r->SetSharedMaterials(std::move(mats));
        r->SetShadowCastingMode(mr->shadowCastingMode());
        r->SetReceiveShadows(mr->receiveShadows());
        r->SetSortingOrder(mr->sortingOrder());
        r->SetEnabled(mr->enabled());
    }
    for (Transform* child : st->children()) CopyGraphics(child->gameObject(), ct, child->gameObject()->Name());
    copy->SetActive(source->activeSelf());
    return copy;
}

std::vector<std::shared_ptr<Material>> MaterialsOf(GameObject* root) {
    std::vector<std::shared_ptr<Material>> out;
    if (!root) return out;
    for (MeshRenderer* r : root->GetComponentsInChildren<MeshRenderer>())
        for (auto& m : r->materials()) out.push_back(m);
    return out;
}
} // namespace

void PortalTraveller::Teleport(Transform*, Transform*, const Vector3& pos, const Quaternion& rot) {
    transform()->SetPosition(pos);
    transform()->SetRotation(rot);
}

void PortalTraveller::EnterPortalThreshold() {
    if (graphicsClone) {
        graphicsClone->SetActive(true);
        return;
    }
    GameObject* graphics = graphicsObject.Get();
    if (!graphics) return;
    Transform* gt = graphics->transform();
    GameObject* clone = CopyGraphics(graphics, gt->parent(), graphics->Name() + " (Clone)");
    // Same place in the world as the original, same parent, same local scale.
    clone->transform()->SetPosition(gt->position());
    clone->transform()->SetRotation(gt->rotation());
    clone->transform()->SetLocalScale(gt->localScale());
    clone->SetActive(true);
    graphicsClone = clone;
    originalMaterials = MaterialsOf(graphics);
    cloneMaterials = MaterialsOf(clone);
}

void PortalTraveller::ExitPortalThreshold() {
    if (graphicsClone) graphicsClone->SetActive(false);
    // A zero slice normal slices nothing.
    for (auto& m : originalMaterials)
        if (m) m->SetVector(Core::Portal::SliceNormalId(), Vector4(0, 0, 0, 0));
}

void PortalTraveller::SetSliceOffsetDst(float dst, bool clone) {
    const auto& target = clone ? cloneMaterials : originalMaterials;
    // As many as the own graphics have; a clone with fewer renderers gets what it has.
    size_t n = std::min(originalMaterials.size(), target.size());
    for (size_t k = 0; k < n; ++k)
        if (target[k]) target[k]->SetFloat(Core::Portal::SliceOffsetDstId(), dst);
}

const FieldTable<PortalTraveller>& PortalTraveller::Fields() {
    static const auto table = FieldTable<PortalTraveller>().Ref("graphicsObject", &PortalTraveller::graphicsObject);
    return table;
}
