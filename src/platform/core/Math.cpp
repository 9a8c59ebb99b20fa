/*
 * Converts Euler angles, axis-angle pairs and look directions to quaternions, and quaternions back
 * to Euler angles, with degrees outside and radians inside.
 */
#include "platform/core/Math.h"

#include <cmath>

namespace Engine {

Quaternion EulerToQuat(const Vector3& e) {
    Quaternion qx = glm::angleAxis(e.x * Mathf::Deg2Rad, Vector3(1, 0, 0));
    Quaternion qy = glm::angleAxis(e.y * Mathf::Deg2Rad, Vector3(0, 1, 0));
    Quaternion qz = glm::angleAxis(e.z * Mathf::Deg2Rad, Vector3(0, 0, 1));
    return qy * qx * qz;
}

static float Wrap360(float deg) {
    float d = std::fmod(deg, 360.f);
    if (d < 0) d += 360.f;
    // -90 gives 270, while 359.99995 becomes 0 so that rounding noise does not show as almost a
    // full turn.
    if (d >= 360.f - 1e-4f) d = 0.f;
    return d;
}

Vector3 QuatToEuler(const Quaternion& q) {
    glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    // R = Ry * Rx * Rz; R[row][col] is m[col][row].
    float r12 = m[2][1];
    float x, y, z;
    if (std::abs(r12) < 0.99999f) {
        x = std::asin(-r12);
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Near x = 90 or 270 degrees Y and Z turn about the same axis, so z is fixed at 0 and y
        // takes the whole turn.
        x = r12 < 0 ? Mathf::PI / 2 : -Mathf::PI / 2;
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0;
    }
    return {Wrap360(x * Mathf::Rad2Deg), Wrap360(y * Mathf::Rad2Deg), Wrap360(z * Mathf::Rad2Deg)};
}

Quaternion LookRotation(const Vector3& forward, const Vector3& up) {
    if (glm::length(forward) < 1e-6f) return Quaternion(1, 0, 0, 0);
    Vector3 z = glm::normalize(forward);
    Vector3 x = glm::cross(up, z);
    // When up is parallel to forward the cross product vanishes, so an axis well away from forward
    // replaces it.
    if (glm::length(x) < 1e-6f) x = glm::cross(std::abs(z.y) < 0.9f ? Vector3(0, 1, 0) : Vector3(1, 0, 0), z);
    x = glm::normalize(x);
    Vector3 y = glm::cross(z, x);
    return glm::quat_cast(glm::mat3(x, y, z));
}

Quaternion AngleAxis(float angleDegrees, const Vector3& axis) {
    return glm::angleAxis(angleDegrees * Mathf::Deg2Rad, glm::normalize(axis));
}

} // namespace Engine
