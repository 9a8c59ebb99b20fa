#pragma once
// Planes, rectangles and the frustum test; the axis-aligned box (Bounds) comes from core.
#include <array>

#include "platform/core/Bounds.h"
#include "platform/core/Math.h"

namespace Engine {

// A plane: points p with dot(normal, p) + distance == 0. For frustum planes the normal points inward.
struct Plane {
    Vector3 normal{0, 1, 0};
    float distance = 0;
    Plane() = default;
    Plane(const Vector3& n, float d) : normal(n), distance(d) {}
    Plane(const Vector3& n, const Vector3& pointOnPlane) : normal(glm::normalize(n)), distance(-glm::dot(glm::normalize(n), pointOnPlane)) {}
    float GetDistanceToPoint(const Vector3& p) const { return glm::dot(normal, p) + distance; }
    bool GetSide(const Vector3& p) const { return GetDistanceToPoint(p) > 0; }
};

// A 2D rectangle (x, y of the lower-left corner).
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    Rect() = default;
    Rect(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}
    float xMin() const { return x; }
    float yMin() const { return y; }
    float xMax() const { return x + width; }
    float yMax() const { return y + height; }
    Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    Vector2 size() const { return {width, height}; }
    bool Contains(const Vector2& p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
    bool Overlaps(const Rect& o) const { return o.xMax() > x && o.x < xMax() && o.yMax() > y && o.y < yMax(); }
    Rect Intersect(const Rect& o) const;
    bool operator==(const Rect&) const = default;
};

class Camera;

namespace GeometryUtility {
// The six planes (left, right, bottom, top, near, far) of a view-projection matrix, normals inward.
std::array<Plane, 6> CalculateFrustumPlanes(const Matrix4x4& viewProjection);
std::array<Plane, 6> CalculateFrustumPlanes(const Camera& camera);
// True when the box is inside or crosses every plane (the usual conservative frustum test).
bool TestPlanesAABB(const std::array<Plane, 6>& planes, const Bounds& bounds);
} // namespace GeometryUtility

} // namespace Engine
