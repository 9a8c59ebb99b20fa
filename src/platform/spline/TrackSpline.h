#pragma once
// The track of a level: a Spline whose control points are given in this object's local space.
// Positions and directions come out in world space; distances are measured along the local curve
// (tracks are moved and turned, not scaled, so both agree).
#include <vector>

#include "platform/core/Component.h"
#include "platform/spline/Spline.h"

namespace Engine {

class TrackSpline : public Component {
public:
    void SetPoints(std::vector<Vector3> localPoints, bool closed = false) { _spline.SetPoints(std::move(localPoints), closed); }
    const Spline& spline() const { return _spline; }

    float Length() const { return _spline.Length(); }
    bool closed() const { return _spline.closed(); }
    Vector3 PositionAt(float distance) const;
    Vector3 TangentAt(float distance) const;
    Vector3 RightAt(float distance) const;
    Quaternion RotationAt(float distance) const;
    float ClosestDistance(const Vector3& worldPoint) const;
    float PercentAt(float distance) const { return _spline.PercentAt(distance); }

private:
    Spline _spline;
};

} // namespace Engine
