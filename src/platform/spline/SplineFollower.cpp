/*
 * Moves an object along a track by advancing a distance and placing the object there. Update
 * changes the distance, wraps it or stops it at the ends, and then calls Place, which writes the
 * transform. Without a track the methods leave distance and object untouched.
 */
#include "platform/spline/SplineFollower.h"

#include "platform/core/Transform.h"
#include "platform/time/Time.h"

namespace Engine {

float SplineFollower::Percent() const {
    const TrackSpline* s = spline.Get();
    return s ? s->PercentAt(distance) : 0.f;
}

void SplineFollower::SetPercent(float percent) {
    if (const TrackSpline* s = spline.Get()) distance = Mathf::Clamp01(percent) * s->Length();
}

void SplineFollower::Place() {
    const TrackSpline* s = spline.Get();
    if (!s) return;
    Vector3 p = s->PositionAt(distance);
    if (offset != 0) p += s->RightAt(distance) * offset;
    p.y += heightOffset;
    transform()->SetPosition(p);
    if (applyRotation) transform()->SetRotation(s->RotationAt(distance));
}

void SplineFollower::Start() { Place(); }

void SplineFollower::Update() {
    const TrackSpline* s = spline.Get();
    if (!s) return;
    if (follow && speed != 0) {
        distance += speed * Time::deltaTime();
        const float len = s->Length();
        if (s->closed()) {
            distance = Mathf::Repeat(distance, len);
        } else if (distance >= len) {
            distance = len;
            if (!_atEnd) {
                _atEnd = true;
                // Placed before the event, so listeners find the object at the end. Returning
                // afterwards leaves a distance changed by a listener to be handled in the next
                // Update.
                Place();
                EndReached.Raise();
                return;
            }
        } else if (distance < 0) {
            distance = 0;
        }
    }
    // Moving back from the end, by speed or by SetPercent, lets EndReached be raised again.
    if (_atEnd && distance < s->Length()) _atEnd = false;
    Place();
}

} // namespace Engine
