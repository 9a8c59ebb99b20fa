/*
 * Drives the coroutine controller on a manual clock, frame by frame, and checks how keys are
 * derived, when a start is refused or overrides another, and what a stop does. Probe routines and
 * callbacks write to one trace, while the fixture records the CoroutineFinished events as pairs of
 * key and stopped flag; together they show what ran and in which order. Starting a routine only
 * registers it, so its body shows up in the trace once the world has stepped. The last test uses
 * two runtimes in turn to show that entries and subscribers end with their run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Runtime.h"
#include "platform/time/Time.h"
#include "scheduling/CoroutineController.h"
#include "scheduling/CoroutineWorker.h"
#include "support/TestWorld.h"
#include "util/ZalLog.h"

using namespace ZaltroCoroutine;
using Engine::LogCapture;
using Engine::LogType;
using Engine::Routine;
using Engine::Testing::TestWorld;

namespace {

// Tail of the refusal message. It is compared word for word, so it has to change together with the
// controller's text.
const std::string kHint = "\nHint: You can override it or if you want multiple instances then give this coroutine a key!";

// The struct and method names are part of what is tested, as they turn up in derived keys such as
// "Probe<Body>"; renaming them breaks expectations. The routines are member coroutines that keep
// using this object, so the probe and its trace must outlive any routine still running.
struct Probe {
    std::vector<std::string>* trace;
    // Has no yield, so it completes within its first step.
    Routine Body() {
        trace->push_back("body");
        co_return;
    }
    Routine Wait(float seconds) {
        trace->push_back("wait");
        co_yield Engine::WaitForSeconds(seconds);
        trace->push_back("after wait");
    }
    // "outer end" can't be reached, because Inner never returns; if it appeared in a trace, a stop
    // would have resumed the outer routine.
    Routine Outer() {
        trace->push_back("outer");
        co_yield Inner();
        trace->push_back("outer end");
    }
    Routine Inner() {
        // Endless on purpose, with one entry for each frame, so only a stop can end it and any
        // step too many is visible.
        for (int i = 0;; ++i) {
            trace->push_back("inner " + std::to_string(i));
            co_yield nullptr;
        }
    }
};

namespace Game::Flow {
// Sits inside namespaces so that the key test can show they are left out of the derived key.
struct LevelLoader {
    Routine LoadLevelRoutine() { co_return; }
};
} // namespace Game::Flow

Routine FreeRoutine() { co_return; }

// A fresh runtime on a manual clock with the component log on and the console captured.
struct ControllerTest : ::testing::Test {
    TestWorld world{0.1};
    ZaltroLog::ZalLog::DebugModeScope debug;
    LogCapture log;
    std::vector<std::string> trace;
    Probe probe{&trace};
    std::vector<std::pair<std::string, bool>> finished; // CoroutineFinished (key, isStopped)

    void SetUp() override {
        // Every tracked routine that ends in a test lands in this list, so a test can check for
        // missing as well as surplus announcements.
        CoroutineController::CoroutineFinished.Subscribe(
            [this](ZalCoroutinePtr c, bool stopped) { finished.emplace_back(c->Key, stopped); });
    }
    // The name is copied into the callback, so a temporary string is fine; the trace is reached
    // through the fixture. Recorder("done") adds "done(true)" after a stop and "done(false)" after
    // a normal end.
    OnFinishedCallback Recorder(const std::string& name) {
        return [this, name](bool stopped) { trace.push_back(name + "(" + (stopped ? "true" : "false") + ")"); };
    }
};

} // namespace

TEST_F(ControllerTest, KeyIsOwnerClassAndRoutineName) {
    Game::Flow::LevelLoader loader;
    auto lambda = []() -> Routine { co_return; };
    // Calling probe.Body() only creates the routine object; nothing of its body runs until it is
    // stepped, so keys can be derived without side effects.
    EXPECT_EQ(CoroutineController::DeriveKey(probe.Body()), "Probe<Body>");
    EXPECT_EQ(CoroutineController::DeriveKey(loader.LoadLevelRoutine()), "LevelLoader<LoadLevelRoutine>");
    // Without an owning class there is no key. The same holds for the lambda and for an empty
    // routine below.
    EXPECT_EQ(CoroutineController::DeriveKey(FreeRoutine()), "");
    EXPECT_EQ(CoroutineController::DeriveKey(lambda()), "");
    EXPECT_EQ(CoroutineController::DeriveKey(Routine()), "");
}

TEST_F(ControllerTest, RealTimeDelayRunsWhileTimeScaleIsZero) {
    struct Case { bool ignoreTimeScale; bool runs; };
    for (Case c : {Case{true, true}, Case{false, false}}) {
        Engine::Time::SetTimeScale(0);
        bool ran = false;
        CoroutineController::DoAfterGivenTime(2.0f, [&] { ran = true; }, std::nullopt, false, c.ignoreTimeScale);
        EXPECT_TRUE(CoroutineController::Coroutines().empty()); // keyless: untracked
        // 1.9 s leaves the 2 s delay just short, and the single 0.1 s frame after it completes the
        // delay.
        world.RunFor(1.9);
        EXPECT_FALSE(ran);
        world.Step();
        EXPECT_EQ(ran, c.runs) << "ignoreTimeScale " << c.ignoreTimeScale;
        // At scale 0 the scaled wait has made no progress. Its action refers to this iteration's
        // ran, so time must move again and the wait must end before that variable goes out of
        // scope.
        Engine::Time::SetTimeScale(1);
        world.RunFor(2.1); // let a scaled wait finish before the next case
    }
    // Routines without a key raise no finished event, even when they run to their end.
    EXPECT_TRUE(finished.empty());
}

TEST_F(ControllerTest, SecondKeyedDelayIsRefused) {
    bool first = false, second = false;
    CoroutineController::DoAfterGivenTime(2.0f, [&] { first = true; }, "timer");
    EXPECT_EQ(CoroutineController::DoAfterGivenTime(3.0f, [&] { second = true; }, "timer"), nullptr);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].type, LogType::Error);
    EXPECT_EQ(log.Lines()[0].text, "[CoroutineController] : Coroutine ALREADY exists! Key: timer" + kHint);
    // Four seconds exceed both delays, so the refused action would have had time to run if it had
    // been queued after all.
    world.RunFor(4.0);
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_EQ(finished, (std::vector<std::pair<std::string, bool>>{{"timer", false}}));
}

TEST_F(ControllerTest, OverrideStopsTheFirstAndAnnouncesItOnce) {
    bool first = false, second = false;
    auto old = CoroutineController::DoAfterGivenTime(2.0f, [&] { first = true; }, "timer");
    auto replacement = CoroutineController::DoAfterGivenTime(3.0f, [&] { second = true; }, "timer", true);
    ASSERT_TRUE(old && replacement);
    // No step has passed yet: the stop is announced inside the overriding start call.
    EXPECT_EQ(finished, (std::vector<std::pair<std::string, bool>>{{"timer", true}}));
    EXPECT_EQ(CoroutineController::Coroutines().at("timer"), replacement);
    world.RunFor(4.0);
    EXPECT_FALSE(first);
    EXPECT_TRUE(second);
    // The first delay would have ended during these four seconds, yet "timer" appears as stopped
    // just once.
    EXPECT_EQ(finished, (std::vector<std::pair<std::string, bool>>{{"timer", true}, {"timer", false}}));
    EXPECT_TRUE(log.Lines().empty()); // the override notice is below the controller's level
}

TEST_F(ControllerTest, RoutineWithoutYieldsRunsNextFrameThenCallbackThenEvent) {
    bool keyHeldInCallback = false;
    CoroutineController::StartCoroutine(probe.Body(), false, [&](bool stopped) {
        keyHeldInCallback = CoroutineController::Coroutines().count("Probe<Body>") == 1;
        trace.push_back(std::string("onFinished(") + (stopped ? "true" : "false") + ")");
        // Notes how many events exist at the moment of the callback; the expected 0 shows that the
        // callback comes before CoroutineFinished.
        trace.push_back("events so far " + std::to_string(finished.size()));
    });
    EXPECT_TRUE(trace.empty()); // never inside the start call
    EXPECT_TRUE(CoroutineController::IsCoroutineRunning("Probe<Body>"));
    world.Step();
    EXPECT_EQ(trace, (std::vector<std::string>{"body", "onFinished(false)", "events so far 0"}));
    EXPECT_TRUE(keyHeldInCallback);
    EXPECT_EQ(finished, (std::vector<std::pair<std::string, bool>>{{"Probe<Body>", false}}));
    EXPECT_TRUE(CoroutineController::Coroutines().empty());
    // A newly created routine object is enough for the query, because the lookup goes by the
    // derived key and not by the object.
    EXPECT_FALSE(CoroutineController::IsCoroutineRunning(probe.Body()));
}

TEST_F(ControllerTest, KeyIsStillTakenInsideTheCompletionCallback) {
    ZalCoroutinePtr plain, overriding;
    CoroutineController::StartCoroutine(probe.Body(), "job", false, [&](bool) {
        // The finishing routine still holds "job" here, so the start without override is refused,
        // and the one with override has to stop that routine first.
        plain = CoroutineController::StartCoroutine(probe.Body(), "job");
        overriding = CoroutineController::StartCoroutine(probe.Body(), "job", true);
    });
    world.Step();
    EXPECT_FALSE(plain);
    ASSERT_TRUE(overriding);
    EXPECT_EQ(log.Count(LogType::Error, "Coroutine ALREADY exists! Key: job"), 1);
    // The override stopped the finishing handle: it leaves once, as stopped, and the new one runs.
    EXPECT_EQ(finished, (std::vector<std::pair<std::string, bool>>{{"job", true}}));
    EXPECT_EQ(CoroutineController::Coroutines().at("job"), overriding);
    world.Step();
    EXPECT_EQ(finished, (std::vector<std::pair<std::string, bool>>{{"job", true}, {"job", false}}));
    // Two bodies, not three: the first job and the overriding one. The refused routine never ran.
    EXPECT_EQ(trace, (std::vector<std::string>{"body", "body"}));
}

TEST_F(ControllerTest, StopDuringAWaitAnnouncesAtOnceAndCallsBackWhenTheWaitEnds) {
    CoroutineController::StartCoroutine(probe.Wait(10.0f), "long", false, Recorder("onFinished"));
    world.Step(); // first step: the wait begins at t = 0.1
    CoroutineController::StopCoroutine("long");
    EXPECT_EQ(finished, (std::vector<std::pair<std::string, bool>>{{"long", true}}));
    EXPECT_FALSE(CoroutineController::IsCoroutineRunning("long"));
    // The wait began at 0.1 and ends at 10.1. This reaches 9.9, so the callback must still be
    // missing; the next 0.3 s lead to 10.2, past the end.
    world.RunFor(9.8);
    EXPECT_EQ(trace, (std::vector<std::string>{"wait"}));
    world.RunFor(0.3);
    EXPECT_EQ(trace, (std::vector<std::string>{"wait", "onFinished(true)"})); // and no step after the stop
    // The end of the wait brings the callback but no second event.
    EXPECT_EQ(finished.size(), 1u);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ControllerTest, StopHaltsANestedRoutineToo) {
    CoroutineController::StartCoroutine(probe.Outer(), "nested", false, Recorder("done"));
    // The first step runs the outer routine and goes straight into "inner 0"; the other two add
    // "inner 1" and "inner 2". After the stop there is neither an "inner 3" nor an "outer end".
    world.Step(3);
    CoroutineController::StopCoroutine("nested");
    world.Step(3);
    EXPECT_EQ(trace, (std::vector<std::string>{"outer", "inner 0", "inner 1", "inner 2", "done(true)"}));
}

TEST_F(ControllerTest, SameRoutineTwiceWithoutKeysIsRefusedWithTheDerivedKey) {
    auto first = CoroutineController::StartCoroutine(probe.Wait(1.0f));
    auto again = CoroutineController::StartCoroutine(probe.Wait(1.0f), false, Recorder("never"));
    EXPECT_TRUE(first);
    EXPECT_FALSE(again);
    EXPECT_EQ(log.Count(LogType::Error, "Coroutine ALREADY exists! Key: Probe<Wait>" + kHint), 1);
    EXPECT_TRUE(CoroutineController::IsCoroutineRunning(probe.Wait(1.0f)));
    // Stopping by routine object uses the same key.
    CoroutineController::StopCoroutine(probe.Wait(1.0f));
    EXPECT_FALSE(CoroutineController::IsCoroutineRunning(probe.Wait(1.0f)));
    world.RunFor(2.0);
    EXPECT_TRUE(trace.empty()); // stopped before its first step; the refused one never calls back
}

TEST_F(ControllerTest, StopAndQueryOfUnknownRoutines) {
    // An empty routine has no key, and stopping it is silently ignored, whereas an unknown key
    // given by name is logged as an error.
    CoroutineController::StopCoroutine(Routine());
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_FALSE(CoroutineController::IsCoroutineRunning("nope"));
    CoroutineController::StopCoroutine("nope");
    // One line in total, so the query for the same unknown key logged nothing.
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].type, LogType::Error);
    EXPECT_EQ(log.Lines()[0].text, "[CoroutineController] : Coroutine does NOT exist! Key: nope");
}

TEST_F(ControllerTest, ConditionAndFixedStepActions) {
    bool open = false;
    int conditionRuns = 0, fixedRuns = 0;
    CoroutineController::DoAfterCondition([&] { return open; }, [&] { ++conditionRuns; });
    CoroutineController::DoAfterCondition([&] { return open; }, [&] { ++conditionRuns; }, "gate");
    // Runs once and is done: a 0.1 s frame holds several fixed steps and three frames follow, yet
    // the count stays at 1.
    CoroutineController::DoAfterFixedUpdate([&] { ++fixedRuns; });
    EXPECT_TRUE(CoroutineController::IsCoroutineRunning("gate"));
    world.Step(3);
    EXPECT_EQ(conditionRuns, 0);
    EXPECT_EQ(fixedRuns, 1); // 0.02 s have passed within the first 0.1 s frame
    open = true;
    world.Step(); // both see it in the first frame in which it holds
    EXPECT_EQ(conditionRuns, 2);
    EXPECT_FALSE(CoroutineController::IsCoroutineRunning("gate"));

    // A direct keyed start never replaces an entry in use.
    auto held = CoroutineController::DoAfterFixedUpdate([&] { ++fixedRuns; }, "tick", false);
    // Adding 100 instead of 1 makes a wrongly accepted start stand out in the final count, which
    // should be 2: one run from above and one from the held entry.
    EXPECT_EQ(CoroutineController::DoAfterFixedUpdate([&] { fixedRuns += 100; }, "tick"), nullptr);
    EXPECT_EQ(CoroutineController::Coroutines().at("tick"), held);
    world.Step(3);
    EXPECT_EQ(fixedRuns, 2);
}

TEST_F(ControllerTest, HostSurvivesSceneChangesAndIsRecreated) {
    CoroutineController::DoAfterGivenTime(0.5f, [&] { trace.push_back("fired"); }, "a");
    CoroutineWorker* host = CoroutineWorker::Instance();
    EXPECT_EQ(host->gameObject()->Name(), "_CoroutineWorker");
    // The host lists the keys of tracked routines; the list is empty again once "a" has fired.
    EXPECT_EQ(host->ActiveCoroutines, (std::vector<std::string>{"a"}));
    // The scene is replaced while the 0.5 s delay is still pending, so the action can only fire if
    // the host object is kept across the change.
    world.runtime().ReplaceActiveScene("Other");
    world.RunFor(0.8);
    EXPECT_EQ(trace, (std::vector<std::string>{"fired"}));
    EXPECT_EQ(CoroutineWorker::Instance(), host);
    EXPECT_TRUE(host->ActiveCoroutines.empty());

    // From here the old host pointer must not be used. The next start has to create a new host by
    // itself, even for a routine without a key.
    Engine::DestroyImmediate(host->gameObject());
    CoroutineController::DoAfterGivenTime(0.1f, [&] { trace.push_back("again"); });
    CoroutineWorker* fresh = CoroutineWorker::Instance();
    EXPECT_FALSE(fresh->gameObject()->IsDestroyed());
    world.Step(2);
    EXPECT_EQ(trace, (std::vector<std::string>{"fired", "again"}));
}

TEST_F(ControllerTest, ExtensionsForwardToTheController) {
    EnumeratorExtensions::StartCoroutine(probe.Wait(1.0f), "ext");
    EXPECT_TRUE(CoroutineController::IsCoroutineRunning("ext"));
    EnumeratorExtensions::StopCoroutine(probe.Body(), "ext"); // by key; the routine is ignored
    EXPECT_FALSE(CoroutineController::IsCoroutineRunning("ext"));
    bool ran = false;
    Engine::Time::SetTimeScale(0);
    // Time is frozen at scale 0, so the action can only run because this extension counts real
    // time by default.
    ActionExtensions::DoAfterGivenTime([&] { ran = true; }, 0.5f, "act");
    world.RunFor(0.7);
    EXPECT_TRUE(ran); // real time, tracked under its key until done
    EXPECT_EQ(finished.back(), (std::pair<std::string, bool>{"act", false}));
}

TEST(ControllerRuntimeTest, NothingCarriesOverIntoTheNextRun) {
    int oldRunEvents = 0;
    {
        TestWorld w;
        CoroutineController::CoroutineStarted.Subscribe([&](ZalCoroutinePtr) { ++oldRunEvents; });
        // The ten-second delay is still pending when the inner world goes away, which leaves an
        // unfinished entry under "k" to be cleared.
        CoroutineController::DoAfterGivenTime(10.0f, [] {}, "k");
        w.Step();
    }
    TestWorld w;
    EXPECT_TRUE(CoroutineController::Coroutines().empty());
    EXPECT_FALSE(CoroutineController::CoroutineStarted.HasSubscribers());
    // The same key without override is accepted, so the pending entry from the first run no longer
    // blocks it.
    EXPECT_TRUE(CoroutineController::DoAfterGivenTime(1.0f, [] {}, "k"));
    // Still 1: the start in the second run did not reach the handler subscribed in the first.
    EXPECT_EQ(oldRunEvents, 1);
}
