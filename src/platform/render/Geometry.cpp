/*
 * Intersects rectangles and tests boxes against the six planes that bound a view, working directly
 * from the values passed in.
 */
#include "platform/render/Geometry.h"

#include <algorithm>
#include <cmath>

#include "platform/render/Camera.h"

namespace Engine {

Rect Rect::Intersect(const Rect& o) const {
    float x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    float x1 = std::min(xMax(), o.xMax()), y1 = std::min(yMax(), o.yMax());
    // Rectangles that do not meet give a negative difference, which becomes a size of zero.
    return Rect(x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0));
}

namespace GeometryUtility {

std::array<Plane, 6> CalculateFrustumPlanes(const Matrix4x4& m) {
    // Rows of the matrix (glm is column-major: m[col][row]).
    auto row = [&](int r) { return Vector4(m[0][r], m[1][r], m[2][r], m[3][r]); };
    Vector4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    // A visible point has clip x, y and z between -w and w; w + x >= 0, for example, is the left
    // plane, r3 + r0.
    Vector4 raw[6] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    std::array<Plane, 6> out;
    for (int i = 0; i < 6; ++i) {
        Vector3 n(raw[i]);
        float len = glm::length(n);
        // Avoids a division by zero when a row sum has no normal.
        if (len < 1e-12f) len = 1.f;
        out[static_cast<size_t>(i)] = Plane(n / len, raw[i].w / len);
    }
    return out;
}

std::array<Plane, 6> CalculateFrustumPlanes(const Camera& camera) {
    return CalculateFrustumPlanes(camera.projectionMatrix() * camera.worldToCameraMatrix());
}

bool TestPlanesAABB(const std::array<Plane, 6>& planes, const Bounds& b) {
    for (const Plane& p : planes) {
        // The box corner farthest along the plane normal.
        Vector3 e = b.extents;
        float r = e.x * std::abs(p.normal.x) + e.y * std::abs(p.normal.y) + e.z * std::abs(p.normal.z);
        // Even the corner farthest inward lies behind this plane.
        if (p.GetDistanceToPoint(b.center) + r < 0) return false;
    }
    return true;
}

} // namespace GeometryUtility
} // namespace Engine
