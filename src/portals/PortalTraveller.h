#pragma once
// An object that may cross a portal. While it is inside a portal's trigger the portal tracks it and
// it shows a second copy of its graphics (the clone); the portal's renders then tell both sets of
// materials, through "sliceOffsetDst", which side of the portal plane to cut away.
//
// Level data: component "PortalTraveller" with "graphicsObject" (path to the object holding the
// visible meshes). The clone copies that object's tree of mesh filters and mesh renderers, with
// material instances of its own.
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace Engine {
class GameObject;
class Material;
class TemplateContext;
template <class T> class FieldTable;
class Transform;
} // namespace Engine

class PortalTraveller : public Engine::Component {
public:
    Engine::Ref<Engine::GameObject> graphicsObject;  // holds the visible meshes (scene data)
    Engine::Ref<Engine::GameObject> graphicsClone;   // made on the first portal entry, then reused
    Engine::Vector3 previousOffsetFromPortal{0};     // position − portal position at entry
    // Materials of every mesh renderer below graphicsObject / graphicsClone, renderers in hierarchy
    // order and each renderer's slots in order (the renderers' own instances).
    std::vector<std::shared_ptr<Engine::Material>> originalMaterials;
    std::vector<std::shared_ptr<Engine::Material>> cloneMaterials;

    // Moves the traveller to `pos`, `rot` (nothing in the game sends travellers through portals).
    virtual void Teleport(Engine::Transform* fromPortal, Engine::Transform* toPortal, const Engine::Vector3& pos,
                          const Engine::Quaternion& rot);
    // Shows the clone, creating it the first time.
    virtual void EnterPortalThreshold();
    // Hides the clone and switches slicing off on the traveller's own graphics.
    virtual void ExitPortalThreshold();

    // "sliceOffsetDst" = dst on every material of the clone (clone) or of the own graphics.
    void SetSliceOffsetDst(float dst, bool clone);

    static const Engine::FieldTable<PortalTraveller>& Fields();
};
