/*
 * Builds curves from short lists of points and compares lengths, positions and tangents with
 * values worked out by hand from straight lines and circles. The follower tests then hang such a
 * curve on a world object and step simulated frames, so that speed, frame time and the object's
 * own transform meet in the car's final position. Those steps build on one another: the distance
 * reached in one phase is where the next begins.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/spline/Spline.h"
#include "platform/spline/SplineFollower.h"
#include "platform/spline/TrackSpline.h"
#include "support/TestWorld.h"

using namespace Engine;
using Engine::Testing::TestWorld;

namespace {
void ExpectNear(const Vector3& a, const Vector3& b, float tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}
// Starts on +z and turns towards +x in equal angles. The first point is not repeated at the end,
// so the curve has to be built as closed to join the last point to it.
std::vector<Vector3> Circle(float radius, int n) {
    std::vector<Vector3> pts;
    for (int i = 0; i < n; ++i) {
        float a = 2.f * Mathf::PI * static_cast<float>(i) / static_cast<float>(n);
        pts.emplace_back(radius * std::sin(a), 0.f, radius * std::cos(a));
    }
    return pts;
}
} // namespace

TEST(SplineTest, StraightTrackIsMeasuredExactly) {
    Spline s({{0, 0, 0}, {0, 0, 10}, {0, 0, 30}});
    EXPECT_NEAR(s.Length(), 30.f, 1e-3f);
    ExpectNear(s.PositionAt(5), {0, 0, 5}, 1e-3f);
    ExpectNear(s.PositionAt(22), {0, 0, 22}, 1e-2f);
    ExpectNear(s.TangentAt(12), {0, 0, 1}, 1e-4f);
    ExpectNear(s.RightAt(12), {1, 0, 0}, 1e-4f);
    ExpectNear(s.PositionAt(-4), {0, 0, 0}, 1e-4f); // open: clamped at both ends
    ExpectNear(s.PositionAt(99), {0, 0, 30}, 1e-4f);
    // The query point lies 3 to the side and 1 above the track; its nearest point on the line is z
    // = 7.
    EXPECT_NEAR(s.ClosestDistance({3, 1, 7}), 7.f, 1e-2f);
    EXPECT_NEAR(s.PercentAt(15), 0.5f, 1e-4f);
}

TEST(SplineTest, CurvePassesThroughPointsAndIsArcLengthParametrised) {
    const float r = 10.f;
    auto pts = Circle(r, 12);
    Spline s(pts, true);
    // The curve only approximates a circle between its points, hence the 1 % margin: about 0.63 on
    // a length of 62.83.
    EXPECT_NEAR(s.Length(), 2.f * Mathf::PI * r, 0.01f * 2.f * Mathf::PI * r);
    for (const auto& p : pts) ExpectNear(s.PositionAt(s.ClosestDistance(p)), p, 1e-2f);
    // Equal distance steps cover equal angles, wherever they start.
    const float step = s.Length() / 16.f;
    // A sixteenth of a turn spans a chord of 2r sin(pi / 16), about 3.90 for r = 10.
    const float chord = 2.f * r * std::sin(Mathf::PI / 16.f);
    // The points are about 5.24 apart along the curve, so the starts after 0 fall between them,
    // where uneven spacing would show.
    for (float d : {0.f, 3.3f, 17.f, 40.f}) {
        EXPECT_NEAR(glm::length(s.PositionAt(d + step) - s.PositionAt(d)), chord, 0.02f);
        EXPECT_NEAR(glm::length(s.PositionAt(d)), r, 0.05f);
        // On a circle the tangent is square to the radius.
        EXPECT_NEAR(glm::dot(s.TangentAt(d), glm::normalize(s.PositionAt(d))), 0.f, 1e-2f);
    }
    ExpectNear(s.PositionAt(s.Length() + 1.f), s.PositionAt(1.f), 1e-3f); // closed: wraps
}

TEST(SplineTest, FollowerDrivesAlongTrackWithOffsetAndRotation) {
    TestWorld w(0.1);
    auto* trackObj = w.Create("Track");
    trackObj->transform()->SetPosition({100, 0, 0});
    auto* track = trackObj->AddComponent<TrackSpline>();
    track->SetPoints({{0, 0, 0}, {0, 0, 10}, {0, 0, 20}});
    auto* car = w.Create("Car")->AddComponent<SplineFollower>();
    car->spline = track;
    car->speed = 5;
    car->offset = 1;
    int ends = 0;
    car->EndReached.Subscribe([&] { ++ends; });

    w.RunFor(1.0);
    EXPECT_NEAR(car->distance, 5.f, 1e-3f);
    EXPECT_NEAR(car->Percent(), 0.25f, 1e-3f);
    // 100 comes from the track object's position, 1 from the offset to the right and 5 from the
    // distance driven.
    ExpectNear(car->transform()->position(), {101, 0, 5}, 1e-2f);
    ExpectNear(car->transform()->forward(), {0, 0, 1}, 1e-3f);

    Time::SetTimeScale(0.5f); // scaled time drives it
    w.RunFor(1.0);
    EXPECT_NEAR(car->distance, 7.5f, 1e-3f);
    Time::SetTimeScale(1.f);

    car->follow = false; // stands still but is still placed
    car->distance = 12;
    w.Step();
    ExpectNear(car->transform()->position(), {101, 0, 12}, 1e-2f);

    car->SetEnabled(false); // frozen where it is
    car->distance = 2;
    w.Step(3);
    ExpectNear(car->transform()->position(), {101, 0, 12}, 1e-2f);

    car->SetEnabled(true);
    car->follow = true;
    // Driving resumes from the distance written while disabled: 2 + 5 * 4 = 22 would pass the end
    // at 20, so it is held at the length. The frames left after that must not raise EndReached
    // again.
    w.RunFor(4.0); // runs into the end of the track
    EXPECT_FLOAT_EQ(car->distance, track->Length());
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(car->atEnd());
    ExpectNear(car->transform()->position(), {101, 0, 20}, 1e-2f);
}

TEST(SplineTest, FollowerOnTurningTrackKeepsLateralOffsetSquareToTangent) {
    TestWorld w(0.1);
    auto* track = w.Create("Track")->AddComponent<TrackSpline>();
    track->SetPoints(Circle(20.f, 16), true);
    auto* f = w.Create("Gate")->AddComponent<SplineFollower>();
    f->spline = track;
    f->offset = 2; // driving clockwise (seen from above), right is towards the centre
    f->speed = 30;
    int ends = 0;
    f->EndReached.Subscribe([&] { ++ends; });
    // 300 units on a lap of about 125.7, so the distance has wrapped twice and must still lie
    // below the length.
    w.RunFor(10.0); // more than two laps
    EXPECT_EQ(ends, 0);
    EXPECT_GE(f->distance, 0.f);
    EXPECT_LT(f->distance, track->Length());
    Vector3 p = f->transform()->position();
    EXPECT_NEAR(std::sqrt(p.x * p.x + p.z * p.z), 18.f, 0.1f);
    // The offset is square to the tangent, so the nearest track point to the shifted object is the
    // one it was shifted from.
    EXPECT_NEAR(track->ClosestDistance(p), f->distance, 0.05f);
}
