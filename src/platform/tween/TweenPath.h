#pragma once
// A path through waypoints for path tweens, walked at constant speed (by arc length).
#include <vector>

#include "platform/core/Math.h"

namespace Engine {

enum class PathType {
    Linear,     // straight segments between the points
    CatmullRom, // a smooth curve through every point
};

class TweenPath {
public:
    TweenPath() = default;
    // `resolution`: samples per segment used to measure a curved path (at least 1).
    TweenPath(std::vector<Vector3> points, PathType type, int resolution = 10);

    // Point at `percent` (0..1) of the path's length.
    Vector3 PointAt(float percent) const;
    float Length() const { return _length; }
    const std::vector<Vector3>& points() const { return _points; }
    // Puts `p` in front of the waypoints (a tween starts where its target stands) and re-measures.
    void Prepend(const Vector3& p);

private:
    void Build();
    Vector3 Segment(size_t i, float t) const; // point t (0..1) of segment i
    std::vector<Vector3> _points;
    PathType _type = PathType::Linear;
    int _resolution = 10;
    std::vector<Vector3> _samples;  // dense points along the path
    std::vector<float> _distances;  // arc length at each sample
    float _length = 0;
};

} // namespace Engine
