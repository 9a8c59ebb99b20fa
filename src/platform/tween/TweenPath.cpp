/*
 * Turns waypoints into a polyline of samples with the running arc length at each, so that equal
 * steps of percent cover equal distance. The constructor and Prepend both rebuild the whole table,
 * and PointAt only reads it. The two arrays stay the same size and start at distance 0.
 */
#include "platform/tween/TweenPath.h"

#include <algorithm>

namespace Engine {

TweenPath::TweenPath(std::vector<Vector3> points, PathType type, int resolution)
    : _points(std::move(points)), _type(type), _resolution(std::max(1, resolution)) {
    Build();
}

void TweenPath::Prepend(const Vector3& p) {
    _points.insert(_points.begin(), p);
    Build();
}

Vector3 TweenPath::Segment(size_t i, float t) const {
    const Vector3& p1 = _points[i];
    const Vector3& p2 = _points[i + 1];
    if (_type == PathType::Linear) return p1 + (p2 - p1) * t;
    // Uniform Catmull-Rom; the ends are mirrored so that the curve starts and ends on the points.
    Vector3 p0 = i > 0 ? _points[i - 1] : p1 + (p1 - p2);
    Vector3 p3 = i + 2 < _points.size() ? _points[i + 2] : p2 + (p2 - p1);
    float t2 = t * t, t3 = t2 * t;
    return 0.5f * ((2.f * p1) + (-p0 + p2) * t + (2.f * p0 - 5.f * p1 + 4.f * p2 - p3) * t2 +
                   (-p0 + 3.f * p1 - 3.f * p2 + p3) * t3);
}

void TweenPath::Build() {
    _samples.clear();
    _distances.clear();
    _length = 0;
    if (_points.empty()) return;
    _samples.push_back(_points.front());
    _distances.push_back(0);
    const int steps = _type == PathType::Linear ? 1 : _resolution;
    for (size_t i = 0; i + 1 < _points.size(); ++i)
        for (int s = 1; s <= steps; ++s) {
            Vector3 p = Segment(i, static_cast<float>(s) / static_cast<float>(steps));
            _length += glm::length(p - _samples.back());
            _samples.push_back(p);
            _distances.push_back(_length);
        }
}

Vector3 TweenPath::PointAt(float percent) const {
    if (_samples.empty()) return Vector3(0);
    // A positive length also guarantees at least two samples for the lookup below.
    if (_length <= 0 || percent <= 0) return _samples.front();
    if (percent >= 1) return _samples.back();
    float d = percent * _length;
    size_t hi = std::upper_bound(_distances.begin(), _distances.end(), d) - _distances.begin();
    // Rounding can bring d up to the last distance, where upper_bound returns the end; the clamp
    // keeps lo and hi valid. With distances 0, 3, 7 and percent 0.5, d is 3.5, hi is 2 and f is
    // 0.5 / 4 = 0.125.
    hi = std::clamp<size_t>(hi, 1, _samples.size() - 1);
    size_t lo = hi - 1;
    float span = _distances[hi] - _distances[lo];
    float f = span > 0 ? (d - _distances[lo]) / span : 0.f;
    return _samples[lo] + (_samples[hi] - _samples[lo]) * f;
}

} // namespace Engine
