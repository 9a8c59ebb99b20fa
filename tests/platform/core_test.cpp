/*
 * Checks the order in which the runtime calls objects, events, shutdown resets and per-run states.
 * Helper types write a line when a hook or destructor runs, and the tests compare the whole list,
 * so a missing, extra or misplaced call fails. The lines go through two global pointers that are
 * null unless a test has aimed them at its own vector. Step advances the frames, and closing a
 * TestWorld's block ends its runtime, which is why expectations about shutdown follow the closing
 * brace.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/Runtime.h"
#include "support/TestWorld.h"

using namespace Engine;
using Engine::Testing::TestWorld;

namespace {
// Null while no test listens; Probe::Log then drops its line.
std::vector<std::string>* g_trace = nullptr;

// Records its hooks as "id:hook". Update is counted instead of logged, so the number of frames
// stepped does not change the expected trace.
struct Probe : Component {
    std::string id;
    explicit Probe(std::string i = "p") : id(std::move(i)) {}
    void Log(const char* what) { if (g_trace) g_trace->push_back(id + ":" + what); }
    void Awake() override { Log("Awake"); }
    void OnEnable() override { Log("OnEnable"); }
    void Start() override { Log("Start"); }
    void Update() override { ++updates; }
    void OnDisable() override { Log("OnDisable"); }
    void OnDestroy() override { Log("OnDestroy"); }
    int updates = 0;
};
} // namespace

// Aims the global trace at this test's vector. A TestWorld local to the test body is destroyed
// before TearDown, so hooks that run at its shutdown still find the vector alive.
class CoreTest : public ::testing::Test {
protected:
    void SetUp() override { g_trace = &trace; }
    void TearDown() override { g_trace = nullptr; }
    std::vector<std::string> trace;
};

TEST_F(CoreTest, LifecycleOrderAndStartBeforeFirstUpdate) {
    TestWorld w;
    auto* go = w.Create("A");
    auto* p = go->AddComponent<Probe>();
    // On an active object both hooks have run by the time AddComponent returns; Start waits for
    // the next step.
    EXPECT_EQ(trace, (std::vector<std::string>{"p:Awake", "p:OnEnable"}));
    EXPECT_EQ(p->updates, 0);
    w.Step();
    EXPECT_EQ(trace.back(), "p:Start");
    EXPECT_EQ(p->updates, 1);
}

TEST_F(CoreTest, InactiveObjectDefersAwakeUntilActivated) {
    TestWorld w;
    auto* go = w.Create("A");
    go->SetActive(false);
    auto* p = go->AddComponent<Probe>();
    w.Step(2);
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(p->updates, 0);
    go->SetActive(true);
    // Activation runs the postponed hooks inside SetActive, without waiting for a frame.
    EXPECT_EQ(trace, (std::vector<std::string>{"p:Awake", "p:OnEnable"}));
    go->SetActive(false);
    EXPECT_EQ(trace.back(), "p:OnDisable");
}

TEST_F(CoreTest, DestroyedRefReadsNullAtOnceHooksRunAtEndOfFrame) {
    TestWorld w;
    auto* parent = w.Create("Parent");
    auto* child = w.Create("Child", parent->transform());
    auto* pc = child->AddComponent<Probe>("c");
    Ref<GameObject> refParent(parent);
    Ref<Probe> refChildComp(pc);
    w.Step();
    // Forgets the start-up hooks, so the comparison below sees just what destruction adds.
    trace.clear();
    Destroy(parent);
    EXPECT_FALSE(refParent);
    // Destroying the parent reaches down the hierarchy: a reference to a component on the child
    // reads null as well.
    EXPECT_FALSE(refChildComp);
    EXPECT_TRUE(trace.empty()) << "hooks wait for the end of the frame";
    w.Step();
    EXPECT_EQ(trace, (std::vector<std::string>{"c:OnDisable", "c:OnDestroy"}));
    EXPECT_EQ(Runtime::Get().FindGameObject("Child"), nullptr);
}

TEST_F(CoreTest, DelayedDestroyWaitsScaledTime) {
    TestWorld w(0.1);
    auto* go = w.Create("A");
    Ref<GameObject> r(go);
    Destroy(go, 0.5f);
    // Stops short of the 0.5 s deadline. The next 0.2 s bring the total to 0.55 s, just past it.
    w.RunFor(0.35);
    EXPECT_TRUE(r);
    w.RunFor(0.2);
    EXPECT_FALSE(r);
}

TEST_F(CoreTest, DestroyedComponentIsNotUpdated) {
    TestWorld w;
    auto* go = w.Create("A");
    auto* p = go->AddComponent<Probe>();
    w.Step();
    Destroy(p);
    EXPECT_EQ(go->GetComponent<Probe>(), nullptr);
    // Carries the destruction past the end of a frame. The checks go through the object because p
    // must not be used any more.
    w.Step();
    EXPECT_EQ(go->GetComponent<Probe>(), nullptr);
    EXPECT_TRUE(go->activeInHierarchy());
}

TEST_F(CoreTest, TransformHierarchyKeepsWorldPose) {
    TestWorld w;
    auto* a = w.Create("A");
    a->transform()->SetPosition({10, 0, 0});
    a->transform()->SetEulerAngles({0, 90, 0});
    auto* b = w.Create("B");
    b->transform()->SetPosition({10, 0, 5});
    // Reparenting has to work out a new local position. B lies 5 along world +Z from A, which
    // under A's yaw of 90 degrees is local (-5, 0, 0). Keeping the old numbers as local ones would
    // move B in the world.
    b->transform()->SetParent(a->transform());
    auto wp = b->transform()->position();
    EXPECT_NEAR(wp.x, 10, 1e-4);
    EXPECT_NEAR(wp.z, 5, 1e-4);
    // Parent yaw of 90 degrees turns +Z into +X.
    auto f = a->transform()->forward();
    EXPECT_NEAR(f.x, 1, 1e-5);
    EXPECT_NEAR(f.z, 0, 1e-5);
    EXPECT_EQ(a->transform()->Find("B"), b->transform());
    // The pitch of 30 stays well away from 90 degrees, where different angles describe the same
    // rotation and the round trip could not return these three.
    auto e = QuatToEuler(EulerToQuat({30, 45, 60}));
    EXPECT_NEAR(e.x, 30, 1e-3);
    EXPECT_NEAR(e.y, 45, 1e-3);
    EXPECT_NEAR(e.z, 60, 1e-3);
}

TEST_F(CoreTest, PersistentObjectsSurviveSceneReplacement) {
    TestWorld w;
    auto* keep = w.Create("Keep");
    keep->DontDestroyOnLoad();
    Ref<GameObject> k(keep);
    Ref<GameObject> gone(w.Create("Gone"));
    Runtime::Get().ReplaceActiveScene("Next");
    EXPECT_TRUE(k);
    // The reference reads null straight after the replacement, with no step in between.
    EXPECT_FALSE(gone);
}

TEST(EventTest, SelfRemovalDuringRaiseAndLateAdditions) {
    Event<int> ev;
    std::vector<std::string> calls;
    // Declared before the handler, which captures it by reference and reads the token that
    // Subscribe has returned by then.
    EventToken self = 0;
    self = ev.Subscribe([&](int) { calls.push_back("a"); ev.Unsubscribe(self); });
    ev.Subscribe([&](int) {
        calls.push_back("b");
        if (calls.size() < 3) ev.Subscribe([&](int) { calls.push_back("late"); });
    });
    ev.Raise(1);
    // The handler added during this raise must wait for the next one, and removing "a" from inside
    // its own call must not make the raise skip "b".
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));
    calls.clear();
    ev.Raise(2);
    // Here "b" runs with one entry in the list and subscribes a second "late" handler. That one
    // waits in turn, so "late" appears once.
    EXPECT_EQ(calls, (std::vector<std::string>{"b", "late"}));
}

TEST(EventTest, MemberHandlerRemovedByObjectAndMethod) {
    struct L { int n = 0; void On(int v) { n += v; } };
    Event<int> ev;
    L l;
    ev.Subscribe(&l, &L::On);
    ev.Raise(2);
    // No token was kept: the object and the method together identify the subscription. A leftover
    // one would bring n to 7 in the raise below.
    ev.Unsubscribe(&l, &L::On);
    EXPECT_FALSE(ev.HasSubscribers());
    ev.Raise(5);
    EXPECT_EQ(l.n, 2);
}

TEST(EventTest, HandlerRemovedBeforeItsTurnIsNotCalled) {
    Event<> ev;
    int second = 0;
    EventToken t2 = 0;
    // Removes the second handler while the raise is under way, so a raise working from a plain
    // copy of the list would still call it. t2 is captured by reference because it gets its value
    // on the next line.
    ev.Subscribe([&] { ev.Unsubscribe(t2); });
    t2 = ev.Subscribe([&] { ++second; });
    ev.Raise();
    EXPECT_EQ(second, 0);
}

// A reset run at shutdown may touch a service whose own reset already ran, which registers that
// reset again: it runs too, so the service does not stay marked as registered with a dead runtime.
TEST(RuntimeShutdownTest, ResetsRegisteredDuringShutdownRunToo) {
    std::vector<std::string> trace;
    bool armed = false;
    // Registers the reset once and not again until that reset has run and cleared the flag, like a
    // service that registers on first use.
    auto arm = [&] {
        if (armed) return;
        armed = true;
        Runtime::Get().OnShutdown([&] { trace.push_back("service reset"); armed = false; });
    };
    {
        TestWorld world;
        world.runtime().OnShutdown([&] { trace.push_back("user reset"); arm(); }); // older, runs later
        arm();
    }
    // Resets run newest first. The service's reset clears armed, the user's reset then arms it
    // again, and the reset registered by that call must still run before shutdown is over.
    EXPECT_EQ(trace, (std::vector<std::string>{"service reset", "user reset", "service reset"}));
    EXPECT_FALSE(armed);
}

namespace {
std::vector<std::string>* g_stateTrace = nullptr;
void TraceState(const std::string& line) {
    // The check matters for a state made outside a run, which may end when no test is listening.
    if (g_stateTrace) g_stateTrace->push_back(line);
}
struct CounterState {
    int value = 0;
    // Writes its value, so the trace tells which of several instances ended.
    ~CounterState() { TraceState("counter " + std::to_string(value)); }
};
// Its end reaches a state that has already gone: that one is made again and ends after it.
struct LateState {
    ~LateState() {
        TraceState("late");
        RunState<CounterState>().value = 99;
    }
};
struct StateReader : Component {
    // Reads the state while its object is being destroyed, which shows that the state is still
    // there at that point.
    void OnDestroy() override { TraceState("object sees " + std::to_string(RunState<CounterState>().value)); }
};
} // namespace

TEST(RunStateTest, EachRunStartsCleanAndItsStateEndsAfterItsObjectsNewestFirst) {
    std::vector<std::string> trace;
    g_stateTrace = &trace;
    // Just the address matters, as the key of a separate state; the value is not used.
    int owner = 0;
    {
        TestWorld w;
        RunState<LateState>();
        RunState<CounterState>().value = 5;
        RunState<CounterState>(&owner).value = 7;
        EXPECT_EQ(RunState<CounterState>().value, 5) << "one state per owner";
        CreateGameObject("Reader")->AddComponent<StateReader>();
        w.Step();
    }
    // After the object, the states end in reverse order of creation: the owner's 7, the shared 5,
    // then "late". Its destructor asks for a counter that has already gone, so a new one is made,
    // set to 99 and ended last.
    EXPECT_EQ(trace, (std::vector<std::string>{"object sees 5", "counter 7", "counter 5", "late", "counter 99"}));
    trace.clear();

    RunState<CounterState>().value = 3; // outside a run
    {
        TestWorld w;
        EXPECT_EQ(RunState<CounterState>().value, 0) << "a run starts from the initial state";
        EXPECT_EQ(RunState<CounterState>(&owner).value, 0);
    }
    EXPECT_EQ(RunState<CounterState>().value, 3) << "outside a run, the callers share one state";
    // The vector is about to go out of scope while the state made outside the run still exists.
    // Its destructor must not write through a dangling pointer.
    g_stateTrace = nullptr;
}

namespace {
// Stands for a cache of GPU data: it ends before the run's other states, whenever it was made.
struct GpuCacheState {
    // Moves this type into the group that ends before the others. DrawerState and CounterState
    // declare no such member and end in the ordinary order.
    static constexpr StateEnd End = StateEnd::First;
    std::string name = "cache";
    ~GpuCacheState() { TraceState(name + " ends"); }
};
// Stands for what drew the cache's data (a device or pipeline kept in the run).
struct DrawerState {
    ~DrawerState() { TraceState("drawer ends"); }
};
} // namespace

TEST(RunStateTest, StatesThatEndFirstGoBeforeEveryOtherStateNewestFirst) {
    std::vector<std::string> trace;
    g_stateTrace = &trace;
    int second = 0;
    {
        TestWorld w;
        RunState<GpuCacheState>().name = "old cache"; // made before the drawer, still ends before it
        RunState<DrawerState>();
        RunState<CounterState>().value = 1;
        RunState<GpuCacheState>(&second).name = "new cache";
        CreateGameObject("Reader")->AddComponent<StateReader>();
    }
    // The caches go first, the newer before the older, although the drawer and the counter were
    // made between them. The rest follow newest first, and the object still comes before both
    // groups.
    EXPECT_EQ(trace, (std::vector<std::string>{"object sees 1", "new cache ends", "old cache ends", "counter 1",
                                               "drawer ends"}));
    g_stateTrace = nullptr;
}
