/*
 * Turns pushes into motion: AddForce changes velocity at once or adds to `_force`, which Integrate
 * spends and clears each step.
 */
#include "platform/physics/Rigidbody.h"

#include <algorithm>

#include "platform/core/Transform.h"
#include "platform/physics/Physics.h"

namespace Engine {

void Rigidbody::AddForce(const Vector3& force, ForceMode mode) {
    const float m = mass > 0 ? mass : 1.f;
    switch (mode) {
    case ForceMode::Force: _force += force / m; break;
    case ForceMode::Acceleration: _force += force; break;
    case ForceMode::Impulse: velocity += force / m; break;
    case ForceMode::VelocityChange: velocity += force; break;
    }
}

void Rigidbody::Integrate(float dt, const Vector3& gravity) {
    // Cleared here too, so forces added while kinematic don't all act once the body turns dynamic.
    if (isKinematic) { _force = Vector3(0); return; }
    velocity += (_force + (useGravity ? gravity : Vector3(0))) * dt;
    _force = Vector3(0);
    // Clamped at zero: drag 60 with dt 0.02 gives -0.2, which would reverse the motion.
    if (drag > 0) velocity *= std::max(0.f, 1.f - drag * dt);
    if (angularDrag > 0) angularVelocity *= std::max(0.f, 1.f - angularDrag * dt);
    Transform* t = transform();
    t->SetPosition(t->position() + velocity * dt);
    float w = glm::length(angularVelocity);
    // The threshold avoids dividing by zero; multiplying on the left turns about world axes.
    if (w > 1e-9f) t->SetRotation(glm::normalize(AngleAxis(w * dt * Mathf::Rad2Deg, angularVelocity / w) * t->rotation()));
}

void Rigidbody::OnEnable() { Physics::Register(this); }
void Rigidbody::OnDisable() { Physics::Unregister(this); }

} // namespace Engine
