/*
 * Creates and looks up colliders and bodies for code that cannot include the physics headers,
 * handing them back as plain Component pointers.
 */
#include "game/track/PhysicsLink.h"

#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"

namespace CpiTemplate::Game::Scripts::PhysicsLink {

using namespace Engine;

GameObject* OwnerOf(Collider& collider) { return collider.gameObject(); }

Component* FindCollider(GameObject* go) { return go ? go->GetComponent<Collider>() : nullptr; }

// Gives null both for a null pointer and for a component of another kind.
Collider* AsCollider(Component* c) { return dynamic_cast<Collider*>(c); }

// The centre carries the sideways offset: a coin passes (item.x, 0.6, 0), because its root stays
// at the track's centre line.
Component* AddSphereTrigger(GameObject* go, float radius, Vector3 center) {
    auto* c = go->AddComponent<SphereCollider>();
    c->isTrigger = true;
    c->radius = radius;
    c->center = center;
    return c;
}

Component* AddBoxTrigger(GameObject* go, Vector3 size, Vector3 center) {
    auto* c = go->AddComponent<BoxCollider>();
    c->isTrigger = true;
    c->size = size;
    c->center = center;
    return c;
}

void AddKinematicBody(GameObject* go) {
    auto* b = go->AddComponent<Rigidbody>();
    b->isKinematic = true;
    b->useGravity = false;
}

} // namespace CpiTemplate::Game::Scripts::PhysicsLink
