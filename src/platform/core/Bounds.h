#pragma once
// An axis-aligned box, kept as centre and half size. Rendering (culling, mesh bounds) and physics
// (the broad phase) share it. Edges are inclusive: boxes that touch intersect, and a point on a
// face is contained. Header-only and allocation-free, so hot loops may call it freely.
#include <cmath>

#include "platform/core/Math.h"

namespace Engine {

struct Bounds {
    Vector3 center{0, 0, 0};
    Vector3 extents{0, 0, 0}; // half the size

    Bounds() = default;
    Bounds(const Vector3& c, const Vector3& size) : center(c), extents(size * 0.5f) {}
    static Bounds FromMinMax(const Vector3& mn, const Vector3& mx) { return Bounds((mn + mx) * 0.5f, mx - mn); }

    Vector3 size() const { return extents * 2.f; }
    Vector3 min() const { return center - extents; }
    Vector3 max() const { return center + extents; }
    void SetMinMax(const Vector3& mn, const Vector3& mx) { *this = FromMinMax(mn, mx); }

    // Grows the box to take in a point or another box.
    void Encapsulate(const Vector3& p) { SetMinMax(glm::min(min(), p), glm::max(max(), p)); }
    void Encapsulate(const Bounds& b) { SetMinMax(glm::min(min(), b.min()), glm::max(max(), b.max())); }

    bool Contains(const Vector3& p) const {
        const Vector3 mn = min(), mx = max();
        return p.x >= mn.x && p.x <= mx.x && p.y >= mn.y && p.y <= mx.y && p.z >= mn.z && p.z <= mx.z;
    }
    bool Intersects(const Bounds& b) const {
        const Vector3 a0 = min(), a1 = max(), b0 = b.min(), b1 = b.max();
        return a0.x <= b1.x && a1.x >= b0.x && a0.y <= b1.y && a1.y >= b0.y && a0.z <= b1.z && a1.z >= b0.z;
    }

    // The box around this box after transforming it by `m` (all eight corners).
    Bounds Transformed(const Matrix4x4& m) const {
        // Centre moves by the matrix; extents by the absolute rotation-scale part.
        Bounds b;
        b.center = Vector3(m * Vector4(center, 1.f));
        for (int col = 0; col < 3; ++col)
            for (int row = 0; row < 3; ++row) b.extents[row] += std::abs(m[col][row]) * extents[col];
        return b;
    }
};

} // namespace Engine
