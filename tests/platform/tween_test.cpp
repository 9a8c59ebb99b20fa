/*
 * Runs timed animations of plain values, transforms and whole sequences through simulated frames
 * and compares them with values computed from the number of frames stepped. A tween reads its
 * start through a getter, writes through a setter and reports progress by callbacks, which the
 * tests count or log to pin down order. Most cases use a linear ease, so that the expected value
 * is simply the elapsed share of the way. A tween made in the test body gets its first time on the
 * next step, while one made inside a component's update has to wait a frame longer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/tween/Sequence.h"
#include "platform/tween/Tween.h"
#include "platform/tween/Tweens.h"
#include "support/TestWorld.h"

using namespace Engine;
using Engine::Testing::TestWorld;

namespace {
constexpr float kPi = 3.14159265358979f;

// A float the tests animate, with a log of what happened to it.
struct Probe {
    float value = 0;
    std::vector<std::string> log;
    // Both lambdas hold this pointer, so the probe must stay where it is for as long as the tween
    // can run. With a linear ease and a start of 0 the value is end * elapsed / duration, for
    // example 2.5 after a quarter of the way to 10.
    TweenerPtr<float> To(float end, float duration) {
        return Tween::To([this] { return value; }, [this](float v) { value = v; }, end, duration)->SetEase(Ease::Linear);
    }
};

// Starts its tween from inside a frame's update instead of from the test body. The flag keeps
// later frames from starting more tweens on the same value.
struct Spawner : Component {
    Probe* probe = nullptr;
    bool spawned = false;
    void Update() override {
        if (spawned) return;
        spawned = true;
        probe->To(10.f, 1.f);
    }
};
} // namespace

TEST(EaseTest, EveryEaseMapsEndsAndFollowsItsCurve) {
    const float c1 = 1.70158f, c3 = c1 + 1.f;
    struct Case { Ease ease; float (*curve)(float); };
    // The curves are plain function pointers, and only lambdas without captures convert to those.
    // Such a lambda cannot read ordinary locals, so the constants are copied into static ones.
    static float sc1 = c1, sc3 = c3;
    const Case cases[] = {
        {Ease::Linear, [](float t) { return t; }},
        {Ease::InSine, [](float t) { return 1.f - std::cos(t * kPi / 2.f); }},
        {Ease::InOutSine, [](float t) { return -(std::cos(kPi * t) - 1.f) / 2.f; }},
        {Ease::OutQuad, [](float t) { return 1.f - (1.f - t) * (1.f - t); }},
        {Ease::OutCubic, [](float t) { return 1.f - std::pow(1.f - t, 3.f); }},
        {Ease::InExpo, [](float t) { return std::pow(2.f, 10.f * t - 10.f); }},
        {Ease::OutExpo, [](float t) { return 1.f - std::pow(2.f, -10.f * t); }},
        {Ease::InBack, [](float t) { return sc3 * t * t * t - sc1 * t * t; }},
        {Ease::OutBack, [](float t) { return 1.f + sc3 * std::pow(t - 1.f, 3.f) + sc1 * std::pow(t - 1.f, 2.f); }},
    };
    for (const auto& c : cases) {
        // The checks below are shared by all the cases; the trace adds the number of the ease to a
        // failure.
        SCOPED_TRACE(static_cast<int>(c.ease));
        // The ends are compared exactly although two of the formulas miss them: InExpo gives
        // 2^-10, about 0.001, at 0 and OutExpo gives about 0.999 at 1. A tween has to land on its
        // end value, so the evaluator must return exactly 0 and 1 there. The formulas are compared
        // at inner points only.
        EXPECT_EQ(EaseEvaluate(c.ease, 0.f), 0.f);
        EXPECT_EQ(EaseEvaluate(c.ease, 1.f), 1.f);
        for (float t : {0.3f, 0.7f}) EXPECT_NEAR(EaseEvaluate(c.ease, t), c.curve(t), 1e-5f);
    }
    // At 0.2 the curve gives 2.70158 * 0.008 - 1.70158 * 0.04, about -0.046. OutBack mirrors it
    // with about 1.046 at 0.8.
    EXPECT_LT(EaseEvaluate(Ease::InBack, 0.2f), 0.f); // the Back curves overshoot
    EXPECT_GT(EaseEvaluate(Ease::OutBack, 0.8f), 1.f);
}

TEST(TweenTest, DefaultEaseIsOutQuadAndEndIsReachedExactlyAfterDuration) {
    TestWorld w; // 0.02 s frames
    Probe p;
    int completes = 0;
    auto t = Tween::To([&] { return p.value; }, [&](float v) { p.value = v; }, 10.f, 1.f)->OnComplete([&] { ++completes; });
    EXPECT_EQ(t->ease(), Ease::OutQuad);
    w.RunFor(0.5);
    // OutQuad at half time is 1 - 0.5 * 0.5 = 0.75, so the value is 7.5 where a linear ease would
    // give 5.
    EXPECT_NEAR(p.value, 10.f * EaseEvaluate(Ease::OutQuad, 0.5f), 1e-4f);
    // 25 + 24 = 49 frames make 0.98 s, one frame short of the end.
    w.Step(24);
    EXPECT_LT(p.value, 10.f);
    EXPECT_EQ(completes, 0);
    w.Step();
    EXPECT_FLOAT_EQ(p.value, 10.f);
    EXPECT_EQ(completes, 1);
    EXPECT_FALSE(t->IsActive());
    // A finished tween must not report completion again, and it must have left the active count.
    w.Step(10);
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(Tween::ActiveCount(), 0);
}

TEST(TweenTest, FrameOfCreationDoesNotCount) {
    TestWorld w;
    Probe p;
    auto* s = w.Create()->AddComponent<Spawner>();
    s->probe = &p;
    w.Step(); // Update makes the tween; the tween pass of the same frame shows the start
    EXPECT_EQ(p.value, 0.f);
    // 50 frames have run by now, but the one that created the tween gave it no time, so it stands
    // at 0.98 s. The 51st frame ends it.
    w.Step(49);
    EXPECT_LT(p.value, 10.f);
    w.Step();
    EXPECT_FLOAT_EQ(p.value, 10.f);
}

TEST(TweenTest, YoyoAndRestartLoops) {
    // 0.25 has an exact binary form, so adding up frames brings no rounding error and loop
    // boundaries fall exactly on a frame.
    TestWorld w(0.25);
    Probe yoyo, restart, endless;
    int yoyoSteps = 0, yoyoDone = 0, restartSteps = 0;
    yoyo.To(10.f, 1.f)->SetLoops(2, LoopType::Yoyo)->OnStepComplete([&] { ++yoyoSteps; })->OnComplete([&] { ++yoyoDone; });
    restart.To(10.f, 1.f)->SetLoops(3, LoopType::Restart)->OnStepComplete([&] { ++restartSteps; });
    auto e = endless.To(10.f, 1.f)->SetLoops(-1, LoopType::Yoyo);

    w.Step(5); // 1.25 s
    // Both are 0.25 s into their second loop. The yoyo runs backwards there, 10 - 2.5 = 7.5, while
    // the restart has jumped back to 0 and climbed to 2.5.
    EXPECT_FLOAT_EQ(yoyo.value, 7.5f);
    EXPECT_FLOAT_EQ(restart.value, 2.5f);
    EXPECT_EQ(yoyoSteps, 1);
    EXPECT_EQ(restartSteps, 1);
    w.Step(3); // 2 s: the yoyo is back at its start
    EXPECT_FLOAT_EQ(yoyo.value, 0.f);
    EXPECT_EQ(yoyoSteps, 2);
    EXPECT_EQ(yoyoDone, 1);
    w.Step(4); // 3 s
    // The last loop ends at its end value and does not rewind.
    EXPECT_FLOAT_EQ(restart.value, 10.f);
    EXPECT_EQ(restartSteps, 3);
    // Loop 12, counted from 0, is even and so runs forwards; 0.25 s into it the value is 2.5.
    w.Step(37); // 12.25 s: the endless one is still going, on a forward loop
    EXPECT_TRUE(e->IsPlaying());
    EXPECT_FLOAT_EQ(endless.value, 2.5f);
    EXPECT_EQ(e->CompletedLoops(), 12);
}

TEST(TweenTest, DelayReadsStartValueWhenItEnds) {
    TestWorld w(0.1);
    Probe p;
    bool started = false;
    p.To(10.f, 1.f)->SetDelay(0.5f)->OnStart([&] { started = true; });
    w.Step(3);
    p.value = 4.f; // changed during the delay: the tween starts from here
    w.Step(2);
    // The delay ends on the fifth frame. The tween has started by then but has not yet moved the
    // value.
    EXPECT_TRUE(started);
    EXPECT_FLOAT_EQ(p.value, 4.f);
    w.Step(5);
    // Half-way from 4 to 10 is 7. Had the start been read when the tween was created, this would
    // be 5.
    EXPECT_NEAR(p.value, 7.f, 1e-4f);
    w.Step(5);
    EXPECT_FLOAT_EQ(p.value, 10.f);
}

TEST(TweenTest, KillWithAndWithoutCompletion) {
    TestWorld w;
    Probe a, b, endless;
    int aDone = 0, aKilled = 0, bDone = 0, bKilled = 0, endlessDone = 0;
    auto ta = a.To(10.f, 1.f)->OnComplete([&] { ++aDone; })->OnKill([&] { ++aKilled; });
    auto tb = b.To(10.f, 1.f)->OnComplete([&] { ++bDone; })->OnKill([&] { ++bKilled; });
    auto te = endless.To(10.f, 1.f)->SetLoops(-1)->OnComplete([&] { ++endlessDone; });
    w.Step(5);
    // Killing with completion jumps from 1, the value after 0.1 s, to the end value and calls both
    // OnComplete and OnKill.
    ta->Kill(true);
    EXPECT_FLOAT_EQ(a.value, 10.f);
    EXPECT_EQ(aDone, 1);
    EXPECT_EQ(aKilled, 1);
    ta->Kill(true); // a second kill does nothing
    ta->Complete();
    // A plain kill leaves the value where it is and calls OnKill but not OnComplete.
    tb->Kill();
    float frozen = b.value;
    te->Kill(true); // an endless loop has no end to jump to
    // 2 s, longer than the time b had left, so a tween that was still alive would have moved the
    // value.
    w.Step(100);
    EXPECT_EQ(aDone, 1);
    EXPECT_EQ(aKilled, 1);
    EXPECT_EQ(bDone, 0);
    EXPECT_EQ(bKilled, 1);
    EXPECT_EQ(b.value, frozen);
    EXPECT_EQ(endlessDone, 0);
    EXPECT_FALSE(te->IsActive());
}

TEST(TweenTest, KillByTargetAndId) {
    TestWorld w;
    auto* a = w.Create("A")->transform();
    auto* b = w.Create("B")->transform();
    int aDone = 0;
    // The shortcuts register the transform they move as the tween's target, which is what the
    // calls by target below rely on.
    Tweens::DOMove(a, Vector3(10, 0, 0), 1.f)->OnComplete([&] { ++aDone; });
    Tweens::DOScale(a, 2.f, 1.f)->OnComplete([&] { ++aDone; });
    Tweens::DOMove(b, Vector3(0, 10, 0), 1.f);
    Probe p;
    auto byId = p.To(5.f, 1.f)->SetId(&p);
    w.Step(10);
    EXPECT_TRUE(Tween::IsTweening(a));
    // The result is the number of tweens killed: both of a's, and not b's.
    EXPECT_EQ(Tween::Kill(a, true), 2);
    EXPECT_EQ(aDone, 2);
    EXPECT_FLOAT_EQ(a->position().x, 10.f);
    EXPECT_FLOAT_EQ(a->localScale().y, 2.f);
    EXPECT_FALSE(Tween::IsTweening(a));
    // A completion that starts the next leg on the same target: that leg keeps running.
    TweenerPtr<Vector3> nextLeg;
    Tweens::DOMove(a, Vector3(20, 0, 0), 1.f)->OnComplete([&] { nextLeg = Tweens::DOMove(a, Vector3(0), 1.f); });
    w.Step();
    // The kill completes the leg, whose callback adds a new tween on the same target while the
    // kill is still at work. That new tween is neither counted nor killed, so a chain of legs
    // cannot be run through by one call.
    EXPECT_EQ(Tween::Kill(a, true), 1);
    ASSERT_TRUE(nextLeg);
    EXPECT_TRUE(nextLeg->IsPlaying());
    // This tween is found by the id set above, which here is just the address of the probe.
    EXPECT_EQ(Tween::Kill(&p), 1);
    EXPECT_FALSE(byId->IsActive());
    w.RunFor(1.0);
    EXPECT_FLOAT_EQ(b->position().y, 10.f);
}

TEST(TweenTest, TargetWithSeveralBasesIsKilledThroughItsObject) {
    struct Listener { virtual ~Listener() = default; int heard = 0; };
    // With Listener placed first, a pointer to the badge and a pointer to its Object part can hold
    // different addresses. Setting the target and looking it up must both go through the same
    // base, or the kill finds nothing.
    struct Badge : Listener, Component {}; // Object is not the first base here
    TestWorld w;
    auto* badge = w.Create()->AddComponent<Badge>();
    Probe p;
    p.To(1.f, 1.f)->SetTarget(badge);
    EXPECT_TRUE(Tween::IsTweening(badge));
    EXPECT_EQ(Tween::Kill(badge), 1);
}

TEST(TweenTest, SnappingRoundsToWholeUnits) {
    TestWorld w(0.1);
    auto* t = w.Create()->transform();
    Probe p;
    // The last argument turns snapping on, as SetSnapping does for the plain tween below.
    Tweens::DOLocalMoveX(t, -300.f, 1.f, true)->SetEase(Ease::Linear);
    p.To(10.f, 1.f)->SetSnapping(true);
    int counter = 0;
    // An int target is rounded without asking for snapping.
    Tween::To([&] { return counter; }, [&](int v) { counter = v; }, 7, 1.f)->SetEase(Ease::Linear);
    w.Step(3);
    // The exact comparison holds because rounding removes the small error that adding up frames of
    // 0.1 s leaves behind.
    EXPECT_EQ(p.value, 3.f);
    EXPECT_EQ(t->localPosition().x, -90.f);
    EXPECT_EQ(counter, 2); // 2.1 rounds to 2
    w.Step(2);
    EXPECT_EQ(counter, 4); // 3.5 rounds away from zero
}

TEST(TweenTest, SequenceRunsItemsAndCallbacksInTimelineOrder) {
    TestWorld w(0.05);
    Probe a, b, c;
    std::vector<std::string> log;
    auto s = Sequence::Create();
    // The timeline this builds: a from 0 to 0.5, the callback at 0.5, b from 0.5 to 1, c joined to
    // b's start and ending at 0.75, then an empty stretch up to 1.5. InsertCallback takes an
    // absolute time and does not move the place where the next Append goes.
    s->Append(a.To(1.f, 0.5f)->OnComplete([&] { log.push_back("a done"); }))
        ->AppendCallback([&] { log.push_back("after a"); })
        ->Append(b.To(1.f, 0.5f)->OnStart([&] { log.push_back("b start"); })->OnComplete([&] { log.push_back("b done"); }))
        ->Join(c.To(1.f, 0.25f)->OnComplete([&] { log.push_back("c done"); }))
        ->InsertCallback(0.25f, [&] { log.push_back("at 0.25"); })
        ->AppendInterval(0.5f)
        ->OnComplete([&] { log.push_back("sequence done"); });
    EXPECT_FLOAT_EQ(s->Duration(), 1.5f);
    EXPECT_EQ(Tween::ActiveCount(), 1); // the items belong to the sequence
    w.Step(5);
    EXPECT_NEAR(a.value, 0.5f, 1e-4f);
    EXPECT_EQ(b.value, 0.f);
    // 0.75 s: b is half-way, and the shorter c has just finished.
    w.Step(10);
    EXPECT_NEAR(b.value, 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(c.value, 1.f);
    w.Step(15);
    // At 0.5 three things meet: a completes, the callback placed behind it fires and b starts.
    // Their order has to follow the order in which they were appended.
    const std::vector<std::string> expected{"at 0.25", "a done", "after a", "b start", "c done", "b done", "sequence done"};
    EXPECT_EQ(log, expected);

    // One frame that crosses the whole timeline keeps the same order.
    log.clear();
    a.value = b.value = c.value = 0;
    auto s2 = Sequence::Create();
    s2->Append(a.To(1.f, 0.5f)->OnComplete([&] { log.push_back("a done"); }))
        ->AppendCallback([&] { log.push_back("after a"); })
        ->Append(b.To(1.f, 0.5f)->OnComplete([&] { log.push_back("b done"); }))
        ->InsertCallback(0.25f, [&] { log.push_back("at 0.25"); })
        ->OnComplete([&] { log.push_back("sequence done"); });
    // Completing jumps from 0 to the end in one go. The callback at 0.25 was added last but still
    // has to fire first, because time decides and not the order of the calls.
    s2->Kill(true);
    EXPECT_EQ(log, (std::vector<std::string>{"at 0.25", "a done", "after a", "b done", "sequence done"}));
    EXPECT_FLOAT_EQ(b.value, 1.f);
}

TEST(TweenTest, EndlessRestartSequenceRewindsItsItems) {
    TestWorld w(0.1);
    auto* hand = w.Create()->transform();
    int loops = 0;
    auto s = Sequence::Create();
    // One loop lasts 2 s: from scale 1 to 0.5 in the first second, held for 0.5 s, then up to 2 in
    // the last 0.5 s.
    s->Append(Tweens::DOScale(hand, 0.5f, 1.f)->SetEase(Ease::Linear))
        ->AppendInterval(0.5f)
        ->Append(Tweens::DOScale(hand, 2.f, 0.5f)->SetEase(Ease::Linear))
        ->SetLoops(-1, LoopType::Restart)
        ->OnStepComplete([&] { ++loops; });
    w.Step(5);
    EXPECT_NEAR(hand->localScale().x, 0.75f, 1e-4f);
    w.Step(10); // 1.5 s
    EXPECT_NEAR(hand->localScale().x, 0.5f, 1e-4f);
    w.Step(4); // 1.9 s, near the end of the first loop
    // 0.4 s into the last item, four fifths of the way from 0.5 to 2: 0.5 + 1.5 * 0.8 = 1.7.
    EXPECT_NEAR(hand->localScale().x, 1.7f, 1e-4f);
    w.Step(6); // half-way through the first item again, from its original start value
    EXPECT_EQ(loops, 1);
    // Half-way from the original 1 to 0.5. If the item read its start again on the second loop it
    // would begin at 2 and show 1.25 here.
    EXPECT_NEAR(hand->localScale().x, 0.75f, 1e-4f);
}

TEST(TweenTest, TimeScaleZeroStopsScaledTweensOnly) {
    TestWorld w;
    Probe scaled, unscaled;
    int scaledCalls = 0, realCalls = 0;
    scaled.To(10.f, 1.f);
    // Passing true makes this tween run on unscaled time.
    unscaled.To(10.f, 1.f)->SetUpdate(true);
    // The last argument false ties the call to scaled time; without it, as on the next line, the
    // call runs on real time.
    Tween::DelayedCall(0.5f, [&] { ++scaledCalls; }, false);
    Tween::DelayedCall(0.5f, [&] { ++realCalls; });
    w.Step(10);
    Time::SetTimeScale(0.f);
    // 0.2 s have passed, so both delayed calls are still waiting when time is stopped.
    float held = scaled.value;
    w.RunFor(1.0);
    EXPECT_EQ(scaled.value, held);
    EXPECT_FLOAT_EQ(unscaled.value, 10.f);
    EXPECT_EQ(scaledCalls, 0);
    EXPECT_EQ(realCalls, 1);
    // The scale is shared state. The scaled tween goes on from the 0.2 s it had reached, and one
    // more second takes it past its end.
    Time::SetTimeScale(1.f);
    w.RunFor(1.0);
    EXPECT_FLOAT_EQ(scaled.value, 10.f);
    EXPECT_EQ(scaledCalls, 1);
}

TEST(TweenTest, TweenDiesWithItsTarget) {
    TestWorld w;
    auto* go = w.Create();
    auto* t = go->transform();
    int done = 0, killed = 0;
    auto tw = Tweens::DOLocalMoveY(t, 5.f, 1.f)->OnComplete([&] { ++done; })->OnKill([&] { ++killed; });
    // Inside a sequence too: the setter must not touch the destroyed transform.
    auto s = Sequence::Create()->Append(Tweens::DOScale(t, 3.f, 1.f));
    w.Step(5);
    Destroy(go);
    w.Step(100);
    EXPECT_FALSE(tw->IsActive());
    EXPECT_EQ(done, 0);
    // Losing its target ends a tween silently: neither OnComplete nor OnKill is called.
    EXPECT_EQ(killed, 0);
    // The sequence may either have run out or have been dropped; the test accepts both.
    EXPECT_TRUE(s->IsComplete() || !s->IsActive());
}

TEST(TweenTest, RotationTakesShortestPathOrSpinsBeyond360) {
    TestWorld w(0.25);
    auto* fast = w.Create("fast")->transform();
    auto* spin = w.Create("spin")->transform();
    auto* from = w.Create("from")->transform();
    fast->SetLocalEulerAngles(Vector3(0, 350, 0));
    // The short way from 350 to 30 is 40 degrees, so each frame turns it by 10.
    Tweens::DOLocalRotate(fast, Vector3(0, 30, 0), 1.f)->SetEase(Ease::Linear);
    // 720 degrees in four frames is 180 a frame. A shortest-path turn would not move at all, since
    // 720 is the same orientation as 0.
    Tweens::DORotate(spin, Vector3(0, 720, 0), 1.f, RotateMode::FastBeyond360)->SetEase(Ease::Linear);
    Tweens::DOLocalRotate(from, Vector3(0, 0, -5), 1.f)->From(Vector3(0, 0, 5))->SetEase(Ease::Linear)->SetLoops(3);
    w.Step(1);
    EXPECT_NEAR(fast->localEulerAngles().y, 0.f, 1e-3f); // 350 -> 360/0 -> 30 (through 0, not 180)
    EXPECT_NEAR(spin->eulerAngles().y, 180.f, 1e-3f);
    // From replaces the current angle as the start: 5 to -5 in 1 s passes 2.5 after a quarter.
    // DeltaAngle gives a signed angle whichever way the Euler angle is reported.
    EXPECT_NEAR(Mathf::DeltaAngle(0, from->localEulerAngles().z), 2.5f, 1e-3f);
    w.Step(2);
    EXPECT_NEAR(fast->localEulerAngles().y, 20.f, 1e-3f);
    EXPECT_NEAR(spin->eulerAngles().y, 180.f, 1e-3f); // 540 degrees turned
    w.Step(1);
    EXPECT_NEAR(fast->localEulerAngles().y, 30.f, 1e-3f);
    // After two full turns the angle may read as 0 or as just under 360, so its distance from 0 is
    // compared.
    EXPECT_NEAR(std::abs(Mathf::DeltaAngle(0, spin->eulerAngles().y)), 0.f, 1e-3f);
}

TEST(TweenTest, ValueTypesAndPaths) {
    TestWorld w(0.25);
    Color col = Color::Black();
    Tween::To([&] { return col; }, [&](const Color& c) { col = c; }, Color(1, 0.5f, 0, 0), 1.f)->SetEase(Ease::Linear);
    Vector2 v2(0);
    Tween::To([&] { return v2; }, [&](const Vector2& v) { v2 = v; }, Vector2(4, -8), 1.f)->SetEase(Ease::Linear);
    auto* mover = w.Create()->transform();
    // The path begins at the object's current position, so it has two legs of 10 units each.
    Tweens::DOPath(mover, {Vector3(10, 0, 0), Vector3(10, 10, 0)}, 1.f)->SetEase(Ease::Linear);
    auto* curve = w.Create()->transform();
    curve->SetPosition(Vector3(0, 0, 0));
    Tweens::DOPath(curve, {Vector3(5, 5, 0), Vector3(10, 0, 0)}, 1.f, PathType::CatmullRom, 20)->SetEase(Ease::Linear);
    w.Step(2);
    EXPECT_FLOAT_EQ(col.g, 0.25f);
    EXPECT_FLOAT_EQ(col.a, 0.5f);
    EXPECT_FLOAT_EQ(v2.y, -4.f);
    EXPECT_NEAR(glm::length(mover->position() - Vector3(10, 0, 0)), 0.f, 1e-3f); // constant speed: a corner at half
    EXPECT_NEAR(curve->position().x, 5.f, 1e-2f); // symmetric curve: its middle waypoint at half length
    EXPECT_NEAR(curve->position().y, 5.f, 1e-2f);
    // 15 of the 20 units: the whole first leg and half of the second.
    w.Step(1);
    EXPECT_NEAR(mover->position().y, 5.f, 1e-3f);
    w.Step(1);
    EXPECT_NEAR(glm::length(curve->position() - Vector3(10, 0, 0)), 0.f, 1e-4f);
}

TEST(TweenTest, PauseRestartAndGoto) {
    TestWorld w(0.25);
    Probe p;
    // Without this the tween would be dropped once complete, and Restart below would have nothing
    // to restart.
    auto t = p.To(8.f, 1.f)->SetAutoKill(false);
    w.Step(2);
    t->Pause();
    // Time spent paused must not count; after Play two more frames complete it.
    w.Step(4);
    EXPECT_FLOAT_EQ(p.value, 4.f);
    EXPECT_FLOAT_EQ(t->ElapsedPercentage(), 0.5f);
    t->Play();
    w.Step(2);
    EXPECT_TRUE(t->IsComplete());
    EXPECT_TRUE(t->IsActive()); // not auto-killed
    // Restart writes the start value at once, without waiting for a frame.
    t->Restart();
    EXPECT_EQ(p.value, 0.f);
    w.Step(1);
    EXPECT_FLOAT_EQ(p.value, 2.f);
    // Goto also writes at once, 8 * 0.75 = 6, and leaves the tween paused.
    t->Goto(0.75f);
    EXPECT_FLOAT_EQ(p.value, 6.f);
    EXPECT_TRUE(t->IsPaused());
}

TEST(TweenTest, NestedAndYoyoSequencesAndKillingASequenceByTarget) {
    TestWorld w(0.25);
    Probe a, b;
    auto* text = w.Create("Label");
    std::vector<std::string> log;
    // A colour run like a gradient: steps appended one after another, the whole run targeted.
    Color col = Color::Black();
    auto colour = [&](const Color& to, float d) {
        return Tween::To([&] { return col; }, [&](const Color& c) { col = c; }, to, d)->SetEase(Ease::Linear);
    };
    auto run = Sequence::Create();
    // The second step must take its start when its turn comes: the run goes from black to red and
    // then from red to blue.
    run->Append(colour(Color::Red(), 0.5f))->Append(colour(Color::Blue(), 0.5f))->SetTarget(text);

    auto inner = Sequence::Create()->Append(b.To(4.f, 0.5f))->AppendCallback([&] { log.push_back("inner end"); });
    auto outer = Sequence::Create();
    outer->Append(a.To(2.f, 0.5f))->Append(inner)->SetLoops(2, LoopType::Yoyo)->OnComplete([&] { log.push_back("outer end"); });
    // Passing false leaves the loops out: 1 s for one pass, not the 2 s of both.
    EXPECT_FLOAT_EQ(outer->Duration(false), 1.f);

    w.Step(1);
    EXPECT_FLOAT_EQ(col.r, 0.5f);
    EXPECT_FLOAT_EQ(a.value, 1.f);
    w.Step(2); // 0.75 s
    EXPECT_FLOAT_EQ(col.b, 0.5f);
    EXPECT_FLOAT_EQ(b.value, 2.f);
    // Only the run carries the label as its target, so the kill counts one sequence and leaves the
    // outer one running.
    EXPECT_EQ(Tween::Kill(text), 1); // the run stops where it is
    // 0.25 s into the backward pass is the same point of the timeline as 0.75 s, so a is still at
    // its end and b is half-way.
    w.Step(2); // 1.25 s: the outer sequence plays backwards
    EXPECT_FLOAT_EQ(col.b, 0.5f);
    EXPECT_FLOAT_EQ(a.value, 2.f);
    EXPECT_FLOAT_EQ(b.value, 2.f);
    w.Step(3); // 2 s: back at the start
    EXPECT_FLOAT_EQ(a.value, 0.f);
    EXPECT_FLOAT_EQ(b.value, 0.f);
    // The inner callback is crossed again on the way back but is logged only for the forward pass.
    // The outer completion comes once, after both passes.
    EXPECT_EQ(log, (std::vector<std::string>{"inner end", "outer end"}));
}

TEST(TweenTest, DelayedCallCanBeKilledBeforeItFires) {
    TestWorld w;
    int calls = 0;
    auto kept = Tween::DelayedCall(0.1f, [&] { ++calls; });
    // Adding 100 makes a wrong call of this one stand out from calls of the other.
    auto dropped = Tween::DelayedCall(0.1f, [&] { calls += 100; });
    dropped->Kill();
    // Four frames make 0.08 s; the fifth reaches the delay of 0.1 s.
    w.Step(4);
    EXPECT_EQ(calls, 0);
    w.Step();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(kept->IsActive());
}
