#pragma once
// Colliders for portal tests. Kept out of the test files, which include the render headers: the
// collider header cannot share a translation unit with them.
#include "platform/core/Math.h"

namespace Engine {
class GameObject;
}

namespace PortalTest {

void AddSphereCollider(Engine::GameObject* go, float radius, bool isTrigger = false);
void AddBoxCollider(Engine::GameObject* go, const Engine::Vector3& size, bool isTrigger = false);

} // namespace PortalTest
