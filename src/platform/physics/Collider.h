#pragma once
// Collision shapes. Only trigger overlaps are detected (no contact response): each fixed step the
// physics world finds the overlapping pairs among active colliders where at least one is a
// trigger, and calls OnTriggerEnter(other) once when a pair starts to overlap and
// OnTriggerExit(other) once when it stops, on every active, enabled component of BOTH objects.
//
// Shapes live in their object's transform space, scale included. Boxes are oriented boxes (they
// turn with the transform); a sphere takes the largest axis of the scale. A rigid body is not
// needed for triggers to fire.
//
// A collider that is disabled, deactivated or destroyed ends its overlaps at once: the exits are
// delivered then (after the current round of trigger calls when that happens inside one), and the
// components of the collider's own object only hear them if they are still enabled.
#include <cstdint>

#include "platform/core/Bounds.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace Engine {

class Rigidbody;

// A shape placed in the world, as the narrow phase sees it.
struct WorldShape {
    enum class Kind { Sphere, Box } kind = Kind::Sphere;
    Vector3 center{0};
    Vector3 axis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; // unit axes (boxes)
    Vector3 half{0};                                    // half extents along the axes (boxes)
    float radius = 0;                                   // spheres
    Bounds bounds;                                      // the axis-aligned box around the shape
};

class Collider : public Component {
public:
    Collider();
    bool isTrigger = false;
    Vector3 center{0, 0, 0}; // in the object's local space

    // The rigid body on this object, if any.
    Rigidbody* attachedRigidbody() const;
    // Shape and bounds in world space, from the transform now.
    virtual WorldShape ComputeWorldShape() const = 0;
    Bounds bounds() const { return ComputeWorldShape().bounds; }
    // True when the two shapes overlap now (touching counts).
    static bool Overlaps(const WorldShape& a, const WorldShape& b);

    uint32_t colliderId() const { return _colliderId; }

    void OnEnable() final;
    void OnDisable() final;

private:
    uint32_t _colliderId;
};

class SphereCollider final : public Collider {
public:
    float radius = 0.5f;
    WorldShape ComputeWorldShape() const override;
};

class BoxCollider final : public Collider {
public:
    Vector3 size{1, 1, 1};
    WorldShape ComputeWorldShape() const override;
};

} // namespace Engine
