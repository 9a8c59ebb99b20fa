// The trigger side of Portal, in a file of its own: the collider header and the render headers
// each declare an Engine::Bounds of their own, so they cannot meet in one translation unit.
#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"
#include "portals/Portal.h"
#include "portals/PortalTraveller.h"

namespace Core {

void Portal::OnTriggerEnter(Engine::Collider& other) { OnTravellerEnter(other.GetComponent<PortalTraveller>()); }

void Portal::OnTriggerExit(Engine::Collider& other) { OnTravellerExit(other.GetComponent<PortalTraveller>()); }

} // namespace Core

namespace Core {

// Declared in PortalBuilder.h (which brings the render headers, so it is not included here).
void AddPortalTrigger(Engine::GameObject* go, const Engine::Vector3& size);

void AddPortalTrigger(Engine::GameObject* go, const Engine::Vector3& size) {
    auto* box = go->AddComponent<Engine::BoxCollider>();
    box->isTrigger = true;
    box->size = size;
}

} // namespace Core
