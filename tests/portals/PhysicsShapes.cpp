/*
 * Each function adds a new collider component to the given object, which must not be null, then
 * sets its dimensions and whether it is a trigger.
 */
#include "PhysicsShapes.h"

#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"

namespace PortalTest {

void AddSphereCollider(Engine::GameObject* go, float radius, bool isTrigger) {
    auto* c = go->AddComponent<Engine::SphereCollider>();
    c->radius = radius;
    c->isTrigger = isTrigger;
}

void AddBoxCollider(Engine::GameObject* go, const Engine::Vector3& size, bool isTrigger) {
    auto* c = go->AddComponent<Engine::BoxCollider>();
    c->size = size;
    c->isTrigger = isTrigger;
}

} // namespace PortalTest
