#pragma once
// A body moved by the physics step: each fixed step a non-kinematic body gains gravity (when
// `useGravity`) and the accumulated forces, then moves by its velocity and turns by its angular
// velocity (radians per second about each world axis). Kinematic bodies are moved by their owner.
#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace Engine {

enum class ForceMode {
    Force,          // mass-scaled, over the step
    Impulse,        // mass-scaled, at once
    Acceleration,   // over the step
    VelocityChange, // at once
};

class Rigidbody final : public Component {
public:
    Vector3 velocity{0, 0, 0};
    Vector3 angularVelocity{0, 0, 0}; // radians per second
    bool isKinematic = false;
    bool useGravity = true;
    float mass = 1.f;
    float drag = 0.f;        // fraction of velocity lost per second
    float angularDrag = 0.05f;

    void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    // One fixed step of motion (the physics world calls it).
    void Integrate(float dt, const Vector3& gravity);

    void OnEnable() override;
    void OnDisable() override;

private:
    Vector3 _force{0};        // per unit mass, applied over the next step
};

} // namespace Engine
