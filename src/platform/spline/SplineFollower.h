#pragma once
// Drives its object along a TrackSpline.
//
// Every Update, while `follow` is on, the track distance grows by speed × deltaTime (negative
// speeds drive back); then, on or off, the object is placed at its distance: on the curve, moved
// sideways by `offset` along the curve's right vector and up by `heightOffset`, turned along the
// tangent when `applyRotation` is set. Disabling the component freezes the object where it is.
// An open track ends: the distance stops at the length and EndReached is raised once (again only
// after the follower has been moved back from the end). A closed track wraps around.
#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/spline/TrackSpline.h"

namespace Engine {

class SplineFollower : public Component {
public:
    Ref<TrackSpline> spline;
    float distance = 0;       // track distance of the object
    float speed = 0;          // units per second along the track
    bool follow = true;       // advance the distance every frame
    float offset = 0;         // sideways along the right vector (positive = right)
    float heightOffset = 0;   // along world up
    bool applyRotation = true;

    Event<> EndReached;

    // Distance as a fraction 0..1 of the track's length (0 without a track).
    float Percent() const;
    void SetPercent(float percent);
    // Puts the object at its current distance now (also done every Update and at Start).
    void Place();
    bool atEnd() const { return _atEnd; }

    void Start() override;
    void Update() override;

private:
    bool _atEnd = false;
};

} // namespace Engine
