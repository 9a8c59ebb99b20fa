#pragma once
// A smooth curve through control points, measured by arc length.
//
// The curve is a centripetal Catmull-Rom spline: it passes through every control point, never
// loops or cusps inside a segment, and takes the shape of the polyline. Distances along it ("track
// distances", from 0 at the first point to Length() at the last) are measured on a dense sampling,
// so equal distance steps are equal steps on the curve. Up is +Y; the right vector is
// cross(up, tangent), so with the tangent along +Z it is +X.
#include <vector>

#include "platform/core/Math.h"

namespace Engine {

class Spline {
public:
    Spline() = default;
    // `samplesPerSegment` sets the measuring accuracy (at least 1).
    explicit Spline(std::vector<Vector3> points, bool closed = false, int samplesPerSegment = 24);

    void SetPoints(std::vector<Vector3> points, bool closed = false);
    const std::vector<Vector3>& points() const { return _points; }
    bool closed() const { return _closed; }

    float Length() const { return _length; }
    // Distances outside [0, Length] are clamped (open) or wrapped (closed).
    Vector3 PositionAt(float distance) const;
    // Unit direction of travel at `distance` (+Z for a curve with fewer than two distinct points).
    Vector3 TangentAt(float distance) const;
    Vector3 RightAt(float distance, const Vector3& up = Vector3(0, 1, 0)) const;
    // Orientation looking along the tangent, +Y up.
    Quaternion RotationAt(float distance) const;
    // Track distance of the point of the curve nearest to `p`.
    float ClosestDistance(const Vector3& p) const;
    // Distance as a fraction 0..1 of the length.
    float PercentAt(float distance) const { return _length > 0 ? Mathf::Clamp01(Wrap(distance) / _length) : 0.f; }

private:
    struct Sample { float distance; int segment; float t; Vector3 pos; };
    void Build();
    int SegmentCount() const;
    Vector3 Point(int i) const; // control point i, wrapped or extended past the ends
    Vector3 Evaluate(int segment, float t) const;
    float Wrap(float distance) const;
    // Segment and parameter at a distance.
    void Locate(float distance, int& segment, float& t) const;

    std::vector<Vector3> _points;
    bool _closed = false;
    int _samplesPerSegment = 24;
    std::vector<Sample> _samples;
    float _length = 0;
};

} // namespace Engine
