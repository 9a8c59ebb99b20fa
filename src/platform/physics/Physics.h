#pragma once
// The physics world of the running engine: registered colliders and bodies, stepped in the fixed
// step (after component FixedUpdate). Bodies move first, then trigger overlaps are found: a
// sort-and-sweep over world bounds (along the axis of widest spread), then exact sphere/box tests.
#include <cstddef>

#include "platform/core/Math.h"

namespace Engine {

class Collider;
class Rigidbody;

class Physics {
public:
    static Vector3 gravity();
    static void SetGravity(const Vector3& g);
    // One physics step of `dt` seconds (the fixed step calls it; tests and tools may too).
    static void Simulate(float dt);
    // Colliders taking part (enabled and active) and overlapping pairs being tracked.
    static size_t activeColliderCount();
    static size_t overlapCount();

    // Registration, from the components' OnEnable/OnDisable.
    static void Register(Collider* c);
    static void Unregister(Collider* c);
    static void Register(Rigidbody* b);
    static void Unregister(Rigidbody* b);
};

} // namespace Engine
