/*
 * Places colliders in the world as shapes and decides whether two such shapes overlap.
 * ComputeWorldShape splits the transform matrix into unit axes and scale, then derives centre,
 * extents and bounding box from them. Overlaps works on those results alone, first comparing the
 * boxes and then choosing the exact test by kind, so a shape is a snapshot that goes stale once
 * the transform moves. Enabling and disabling a collider adds it to and removes it from the
 * physics world.
 */
#include "platform/physics/Collider.h"

#include <algorithm>
#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"

namespace Engine {

namespace {
// Pre-incremented, so the first id is 1. The counter is not part of a run's state and carries on
// across runs.
uint32_t g_nextColliderId = 0;

// Unit axes and their scale from a transform matrix.
void Axes(const Matrix4x4& m, Vector3 axis[3], Vector3& scale) {
    for (int i = 0; i < 3; ++i) {
        Vector3 col(m[i]);
        float len = glm::length(col);
        scale[i] = len;
        // An axis scaled to nothing has no direction, so the matching world axis stands in and the
        // division by zero is avoided.
        axis[i] = len > 1e-12f ? col / len : Vector3(i == 0, i == 1, i == 2);
    }
}

bool SphereBox(const WorldShape& s, const WorldShape& b) {
    Vector3 d = s.center - b.center;
    Vector3 closest = b.center;
    // Clamping the offset along each box axis gives the box point nearest to the sphere. With half
    // extents of 1, a centre at (3,0,0) gives (1,0,0); the gap is 2, so a radius of 2 just
    // touches.
    for (int i = 0; i < 3; ++i) closest += b.axis[i] * std::clamp(glm::dot(d, b.axis[i]), -b.half[i], b.half[i]);
    Vector3 off = s.center - closest;
    return glm::dot(off, off) <= s.radius * s.radius;
}

// Separating-axis test of two oriented boxes (the 15 candidate axes).
bool BoxBox(const WorldShape& a, const WorldShape& b) {
    constexpr float kEps = 1e-6f; // keeps near-parallel edge axes from reporting false separations
    float R[3][3], AbsR[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // R holds b's axes as seen from a, and t below is the centre offset in the same frame.
            R[i][j] = glm::dot(a.axis[i], b.axis[j]);
            AbsR[i][j] = std::abs(R[i][j]) + kEps;
        }
    Vector3 d = b.center - a.center;
    float t[3] = {glm::dot(d, a.axis[0]), glm::dot(d, a.axis[1]), glm::dot(d, a.axis[2])};
    const Vector3& ea = a.half;
    const Vector3& eb = b.half;
    // The face normals of a, then those of b. One axis with a gap is enough to prove the boxes
    // apart.
    for (int i = 0; i < 3; ++i) {
        float ra = ea[i], rb = eb[0] * AbsR[i][0] + eb[1] * AbsR[i][1] + eb[2] * AbsR[i][2];
        if (std::abs(t[i]) > ra + rb) return false;
    }
    for (int j = 0; j < 3; ++j) {
        float ra = ea[0] * AbsR[0][j] + ea[1] * AbsR[1][j] + ea[2] * AbsR[2][j], rb = eb[j];
        if (std::abs(t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j]) > ra + rb) return false;
    }
    for (int i = 0; i < 3; ++i) {
        int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            // The candidate is the cross product of a's axis i and b's axis j. It is perpendicular
            // to both, so only the other two extents of each box count.
            float ra = ea[i1] * AbsR[i2][j] + ea[i2] * AbsR[i1][j];
            float rb = eb[j1] * AbsR[i][j2] + eb[j2] * AbsR[i][j1];
            if (std::abs(t[i2] * R[i1][j] - t[i1] * R[i2][j]) > ra + rb) return false;
        }
    }
    return true;
}
} // namespace

Collider::Collider() : _colliderId(++g_nextColliderId) {}

Rigidbody* Collider::attachedRigidbody() const { return GetComponent<Rigidbody>(); }

void Collider::OnEnable() { Physics::Register(this); }
void Collider::OnDisable() { Physics::Unregister(this); }

bool Collider::Overlaps(const WorldShape& a, const WorldShape& b) {
    // Cheap rejection, which relies on the bounds fully enclosing the shape.
    if (!a.bounds.Intersects(b.bounds)) return false;
    using K = WorldShape::Kind;
    if (a.kind == K::Sphere && b.kind == K::Sphere) {
        Vector3 d = a.center - b.center;
        float r = a.radius + b.radius;
        return glm::dot(d, d) <= r * r;
    }
    if (a.kind == K::Sphere) return SphereBox(a, b);
    // SphereBox takes the sphere first, hence the swap.
    if (b.kind == K::Sphere) return SphereBox(b, a);
    return BoxBox(a, b);
}

WorldShape SphereCollider::ComputeWorldShape() const {
    Matrix4x4 m = transform()->localToWorldMatrix();
    WorldShape s;
    s.kind = WorldShape::Kind::Sphere;
    Vector3 scale;
    Axes(m, s.axis, scale);
    s.center = Vector3(m * Vector4(center, 1.f));
    // A negative radius counts as positive: -0.5 under scale (1,3,2) gives 1.5.
    s.radius = std::abs(radius) * std::max({scale.x, scale.y, scale.z});
    s.bounds = Bounds(s.center, Vector3(2.f * s.radius));
    return s;
}

WorldShape BoxCollider::ComputeWorldShape() const {
    Matrix4x4 m = transform()->localToWorldMatrix();
    WorldShape s;
    s.kind = WorldShape::Kind::Box;
    Vector3 scale;
    Axes(m, s.axis, scale);
    s.center = Vector3(m * Vector4(center, 1.f));
    s.half = glm::abs(size) * 0.5f * scale;
    Vector3 ext(0);
    // Half size of the upright box around the turned one. Half extents of 1 turned 45 degrees
    // about Y reach 0.707 + 0.707 = 1.414 along X.
    for (int i = 0; i < 3; ++i) ext += glm::abs(s.axis[i]) * s.half[i];
    s.bounds = Bounds(s.center, 2.f * ext);
    return s;
}

} // namespace Engine
