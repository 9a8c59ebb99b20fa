/*
 * Answers track queries in world space by asking the local spline and passing the result through
 * the transform; ClosestDistance goes the other way, taking the world point into local space
 * before searching.
 */
#include "platform/spline/TrackSpline.h"

#include "platform/core/Transform.h"

namespace Engine {

Vector3 TrackSpline::PositionAt(float d) const { return transform()->TransformPoint(_spline.PositionAt(d)); }
Vector3 TrackSpline::TangentAt(float d) const { return transform()->TransformDirection(_spline.TangentAt(d)); }
Vector3 TrackSpline::RightAt(float d) const { return transform()->TransformDirection(_spline.RightAt(d)); }
Quaternion TrackSpline::RotationAt(float d) const { return transform()->rotation() * _spline.RotationAt(d); }
float TrackSpline::ClosestDistance(const Vector3& p) const {
    return _spline.ClosestDistance(transform()->InverseTransformPoint(p));
}

} // namespace Engine
