/*
 * Builds a smooth curve from control points and lets callers address it by distance. SetPoints
 * stores the points and runs Build, which walks the curve with Evaluate and keeps samples with
 * their running distance. Queries go the other way: Wrap brings a distance into range, Locate
 * searches the samples for the segment and parameter, and Evaluate gives the exact point there.
 * Tangent, right vector and rotation derive from such positions. The samples and the length are
 * valid only for the points they were built from, so a change of points has to go through Build.
 */
#include "platform/spline/Spline.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Engine {

// The sample count is set before SetPoints because Build divides by it; a count below 1 becomes 1.
Spline::Spline(std::vector<Vector3> points, bool closed, int samplesPerSegment)
    : _samplesPerSegment(std::max(1, samplesPerSegment)) {
    SetPoints(std::move(points), closed);
}

void Spline::SetPoints(std::vector<Vector3> points, bool closed) {
    _points = std::move(points);
    // A loop needs at least three points; with fewer, the curve is quietly treated as open.
    _closed = closed && _points.size() > 2;
    Build();
}

int Spline::SegmentCount() const {
    int n = static_cast<int>(_points.size());
    if (n < 2) return 0;
    // A closed curve has one more segment, from the last point back to the first: 4 points give 4
    // segments closed and 3 open.
    return _closed ? n : n - 1;
}

Vector3 Spline::Point(int i) const {
    int n = static_cast<int>(_points.size());
    // The remainder keeps its sign in C++, so n is added before the second one: with n = 4, i = -1
    // gives -1, then 3.
    if (_closed) return _points[static_cast<size_t>(((i % n) + n) % n)];
    // Past the ends: mirror the neighbour, so the curve starts and ends heading along its first
    // and last segments.
    if (i < 0) return _points[0] * 2.f - _points[1];
    // With two points at x = 0 and x = 10, Point(2) is 10 * 2 - 0 = 20. Both mirrored ends need at
    // least two points, which holds because Evaluate is reached only when a segment exists.
    if (i >= n) return _points[static_cast<size_t>(n - 1)] * 2.f - _points[static_cast<size_t>(n - 2)];
    return _points[static_cast<size_t>(i)];
}

Vector3 Spline::Evaluate(int segment, float t) const {
    // Barry-Goldman form of the centripetal (alpha = 0.5) Catmull-Rom segment between p1 and p2.
    const Vector3 p0 = Point(segment - 1), p1 = Point(segment), p2 = Point(segment + 1), p3 = Point(segment + 2);
    // Knot spacing is the square root of the distance. The lower bound keeps the divisions below
    // from hitting zero when neighbouring points coincide.
    auto knot = [](const Vector3& a, const Vector3& b) { return std::max(std::sqrt(glm::length(b - a)), 1e-4f); };
    const float t0 = 0, t1 = t0 + knot(p0, p1), t2 = t1 + knot(p1, p2), t3 = t2 + knot(p2, p3);
    if (glm::length(p2 - p1) < 1e-6f) return p1;
    // Maps t from 0..1 to the knots t1..t2. At t = 0 the weights leave exactly p1, at t = 1
    // exactly p2, so neighbouring segments meet.
    const float u = t1 + (t2 - t1) * t;
    const Vector3 a1 = p0 * ((t1 - u) / (t1 - t0)) + p1 * ((u - t0) / (t1 - t0));
    const Vector3 a2 = p1 * ((t2 - u) / (t2 - t1)) + p2 * ((u - t1) / (t2 - t1));
    const Vector3 a3 = p2 * ((t3 - u) / (t3 - t2)) + p3 * ((u - t2) / (t3 - t2));
    const Vector3 b1 = a1 * ((t2 - u) / (t2 - t0)) + a2 * ((u - t0) / (t2 - t0));
    const Vector3 b2 = a2 * ((t3 - u) / (t3 - t1)) + a3 * ((u - t1) / (t3 - t1));
    return b1 * ((t2 - u) / (t2 - t1)) + b2 * ((u - t1) / (t2 - t1));
}

void Spline::Build() {
    _samples.clear();
    _length = 0;
    const int segs = SegmentCount();
    if (_points.empty()) return;
    // Sized once: a level keeps the samples of every world's track while it is played.
    std::vector<Sample>().swap(_samples);
    // One starting sample plus samplesPerSegment for each segment: 3 open points at 24 give 1 + 2
    // * 24 = 49.
    _samples.reserve(1 + static_cast<size_t>(segs) * static_cast<size_t>(std::max(_samplesPerSegment, 0)));
    _samples.push_back({0.f, 0, 0.f, _points[0]});
    // k starts at 1 because the point at t = 0 is already stored, as the first sample or as the
    // end of the previous segment.
    for (int s = 0; s < segs; ++s)
        for (int k = 1; k <= _samplesPerSegment; ++k) {
            float t = static_cast<float>(k) / static_cast<float>(_samplesPerSegment);
            Vector3 p = Evaluate(s, t);
            // The length is a sum of straight chords, so it comes out slightly short of the true
            // curve; more samples narrow the gap.
            _length += glm::length(p - _samples.back().pos);
            _samples.push_back({_length, s, t, p});
        }
}

float Spline::Wrap(float d) const {
    if (_length <= 0) return 0;
    if (_closed) return Mathf::Repeat(d, _length);
    return Mathf::Clamp(d, 0.f, _length);
}

// Needs at least two samples, which PositionAt checks first. With sample distances 0, 2 and 5,
// distance 3 falls between the last two, a third of the way along.
void Spline::Locate(float distance, int& segment, float& t) const {
    float d = Wrap(distance);
    auto it = std::upper_bound(_samples.begin(), _samples.end(), d,
                               [](float v, const Sample& s) { return v < s.distance; });
    // At the full length the search returns the end, so the index is held to the last sample; the
    // lower bound of 1 keeps hi - 1 valid.
    size_t hi = std::clamp<size_t>(static_cast<size_t>(it - _samples.begin()), 1, _samples.size() - 1);
    const Sample& a = _samples[hi - 1];
    const Sample& b = _samples[hi];
    float span = b.distance - a.distance;
    float f = span > 0 ? Mathf::Clamp01((d - a.distance) / span) : 0.f;
    segment = b.segment;
    float ta = a.segment == b.segment ? a.t : 0.f; // a sample that ends the previous segment starts this one
    t = ta + (b.t - ta) * f;
}

Vector3 Spline::PositionAt(float distance) const {
    if (_samples.empty()) return Vector3(0);
    if (_samples.size() == 1) return _samples[0].pos;
    int seg;
    float t;
    Locate(distance, seg, t);
    return Evaluate(seg, t);
}

Vector3 Spline::TangentAt(float distance) const {
    if (_samples.size() < 2 || _length <= 0) return Vector3(0, 0, 1);
    // A small step along the curve either side, kept inside an open curve.
    const float h = std::min(0.01f, _length * 0.001f);
    float d = Wrap(distance);
    float d0 = d - h, d1 = d + h;
    // At an end of an open curve the difference becomes one-sided. A closed curve needs no limit,
    // as PositionAt wraps both distances.
    if (!_closed) { d0 = std::max(0.f, d0); d1 = std::min(_length, d1); }
    Vector3 v = PositionAt(d1) - PositionAt(d0);
    float len = glm::length(v);
    return len > 1e-7f ? v / len : Vector3(0, 0, 1);
}

Vector3 Spline::RightAt(float distance, const Vector3& up) const {
    Vector3 r = glm::cross(up, TangentAt(distance));
    float len = glm::length(r);
    // When up is parallel to the tangent the cross product vanishes, and +X is returned instead of
    // dividing by zero.
    return len > 1e-7f ? r / len : Vector3(1, 0, 0);
}

Quaternion Spline::RotationAt(float distance) const { return LookRotation(TangentAt(distance), Vector3(0, 1, 0)); }

// Projects the point onto each chord between samples and interpolates the distance there, so the
// cost grows with the sample count and the result is approximate. On a tie the smaller distance
// wins.
float Spline::ClosestDistance(const Vector3& p) const {
    if (_samples.size() < 2) return 0;
    float best = std::numeric_limits<float>::max(), bestD = 0;
    for (size_t i = 1; i < _samples.size(); ++i) {
        const Vector3 a = _samples[i - 1].pos, b = _samples[i].pos;
        Vector3 ab = b - a;
        float len2 = glm::dot(ab, ab);
        float f = len2 > 0 ? Mathf::Clamp01(glm::dot(p - a, ab) / len2) : 0.f;
        Vector3 off = p - (a + ab * f);
        float dist2 = glm::dot(off, off);
        if (dist2 < best) {
            best = dist2;
            bestD = _samples[i - 1].distance + (_samples[i].distance - _samples[i - 1].distance) * f;
        }
    }
    return bestD;
}

} // namespace Engine
