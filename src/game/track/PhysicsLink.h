#pragma once
// Collider access for code that also draws. The physics and render headers of the engine cannot
// meet in one source file (both declare a Bounds type), so the track objects reach their
// triggers through these functions, which live in a file of their own.
#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace Engine {
class Collider;
class GameObject;
} // namespace Engine

namespace CpiTemplate::Game::Scripts::PhysicsLink {

// The object a collider belongs to.
Engine::GameObject* OwnerOf(Engine::Collider& collider);
// The first collider on `go`, as a component (null when none).
Engine::Component* FindCollider(Engine::GameObject* go);
// Adds a trigger sphere / box to `go` and returns it as a component.
Engine::Component* AddSphereTrigger(Engine::GameObject* go, float radius, Engine::Vector3 center = {0, 0, 0});
Engine::Component* AddBoxTrigger(Engine::GameObject* go, Engine::Vector3 size, Engine::Vector3 center = {0, 0, 0});
// The collider behind a component pointer found above (null when it is none).
Engine::Collider* AsCollider(Engine::Component* c);
// Adds a kinematic body (moved by its owner, no gravity).
void AddKinematicBody(Engine::GameObject* go);

} // namespace CpiTemplate::Game::Scripts::PhysicsLink
