/*
 * Runs coroutines on a host component and checks in which frame their steps happen. Starting a
 * routine runs it up to its first yield, and stepping the test world drives it from there. The
 * routines report through pointers to the test's local variables, which must stay alive for as
 * long as the world is stepped.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/routines/Routine.h"
#include "support/TestWorld.h"

using namespace Engine;
using Engine::Testing::TestWorld;

namespace {
struct Host : Component {
    // Each pass counts before it yields, so the last yield needs one more frame before the routine
    // ends.
    Routine Count(int* n, int steps) {
        for (int i = 0; i < steps; ++i) { ++*n; co_yield nullptr; }
    }
    Routine WaitScaled(bool* done, float s) { co_yield WaitForSeconds(s); *done = true; }
    Routine WaitReal(bool* done, float s) { co_yield WaitForSecondsRealtime(s); *done = true; }
    Routine Outer(std::vector<int>* v) {
        v->push_back(1);
        co_yield Inner(v);
        v->push_back(3);
    }
    Routine Inner(std::vector<int>* v) { co_yield nullptr; v->push_back(2); }
    Routine Throws() { co_yield nullptr; throw std::runtime_error("boom"); }
    Routine AtEnd(int* phase) { co_yield WaitForEndOfFrame(); *phase = 1; }
};
// The co_return is what makes this empty function a coroutine.
Routine FreeRoutine() { co_return; }
} // namespace

TEST(RoutineTest, FirstStepRunsInsideStartThenOnePerFrame) {
    TestWorld w;
    auto* h = w.Create()->AddComponent<Host>();
    int n = 0;
    auto c = h->StartCoroutine(h->Count(&n, 3));
    EXPECT_EQ(n, 1);
    w.Step();
    EXPECT_EQ(n, 2);
    // The first of these steps brings n to 3, the second resumes past the last yield and ends the
    // routine, and the rest have nothing to do.
    w.Step(5);
    EXPECT_EQ(n, 3);
    EXPECT_TRUE(c->done());
}

TEST(RoutineTest, ScaledWaitStopsAtTimeScaleZeroRealWaitGoesOn) {
    TestWorld w(0.1);
    auto* h = w.Create()->AddComponent<Host>();
    bool scaled = false, real = false;
    Time::SetTimeScale(0);
    h->StartCoroutine(h->WaitScaled(&scaled, 1.0f));
    h->StartCoroutine(h->WaitReal(&real, 1.0f));
    // Steps of 0.1 add up inexactly, so the extra half step keeps rounding from deciding whether
    // one second has passed.
    w.RunFor(1.05);
    EXPECT_TRUE(real);
    EXPECT_FALSE(scaled);
    Time::SetTimeScale(1);
    w.RunFor(1.05);
    EXPECT_TRUE(scaled);
}

TEST(RoutineTest, WaitResumesAtTheFirstFrameAtOrAfterTheDeadline) {
    TestWorld w(0.25);
    auto* h = w.Create()->AddComponent<Host>();
    bool done = false;
    h->StartCoroutine(h->WaitScaled(&done, 1.0f));
    // 0.25 is exact in binary: three steps give 0.75, the fourth exactly 1.0.
    w.Step(3);
    EXPECT_FALSE(done);
    w.Step();
    EXPECT_TRUE(done);
}

TEST(RoutineTest, StoppedRoutineNeverStepsAgain) {
    TestWorld w;
    auto* h = w.Create()->AddComponent<Host>();
    int n = 0;
    auto c = h->StartCoroutine(h->Count(&n, 100));
    w.Step(2);
    h->StopCoroutine(c);
    int at = n;
    w.Step(5);
    EXPECT_EQ(n, at);
    EXPECT_TRUE(c->stopped());
}

TEST(RoutineTest, DeactivatingTheHostStopsItsRoutines) {
    TestWorld w;
    auto* go = w.Create();
    auto* h = go->AddComponent<Host>();
    int n = 0;
    h->StartCoroutine(h->Count(&n, 100));
    go->SetActive(false);
    // Switched back on before a frame passes; n staying at 1 shows that this does not revive the
    // routine.
    go->SetActive(true);
    w.Step(3);
    EXPECT_EQ(n, 1);
}

TEST(RoutineTest, NestedRoutineRunsToItsEndBeforeTheOuterGoesOn) {
    TestWorld w;
    auto* h = w.Create()->AddComponent<Host>();
    std::vector<int> v;
    h->StartCoroutine(h->Outer(&v));
    EXPECT_EQ(v, (std::vector<int>{1}));
    w.Step();
    // One frame resumes Inner, ends it and carries on in Outer, with no extra frame for the
    // return.
    EXPECT_EQ(v, (std::vector<int>{1, 2, 3}));
}

TEST(RoutineTest, ExceptionEndsOnlyThatRoutine) {
    TestWorld w;
    LogCapture log;
    auto* h = w.Create()->AddComponent<Host>();
    auto c = h->StartCoroutine(h->Throws());
    int n = 0;
    h->StartCoroutine(h->Count(&n, 3));
    w.Step(3);
    // A routine that ended by an exception counts as done too.
    EXPECT_TRUE(c->done());
    EXPECT_EQ(n, 3);
    EXPECT_TRUE(log.Contains("boom"));
}

TEST(RoutineTest, EndOfFrameWaitResumesInTheSameFrame) {
    TestWorld w;
    auto* h = w.Create()->AddComponent<Host>();
    int phase = 0;
    h->StartCoroutine(h->AtEnd(&phase));
    EXPECT_EQ(phase, 0);
    w.Step();
    EXPECT_EQ(phase, 1);
}

TEST(RoutineTest, NamesComeFromTheDefiningFunction) {
    // No world is needed, since the routine is created but not started, and its body does not run.
    Host h;
    int n = 0;
    auto r = h.Count(&n, 1);
    EXPECT_EQ(r.OwnerClass(), "Host");
    EXPECT_EQ(r.MethodName(), "Count");
    EXPECT_EQ(FreeRoutine().OwnerClass(), "");
}
