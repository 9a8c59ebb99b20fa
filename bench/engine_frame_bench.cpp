// One engine frame under load: running tweens, waiting routines, and the trigger pass.
//   bench_engine_frame --benchmark_filter=Frame
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Runtime.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/routines/Routine.h"
#include "platform/routines/Scheduler.h"
#include "platform/time/Time.h"
#include "platform/tween/Tween.h"
#include "platform/tween/Tweens.h"

using namespace Engine;

namespace {
struct Host : Component {
    // 1e9 seconds is over 31 years, far beyond the clock time a run covers, so the routine stays
    // waiting throughout.
    Routine WaitLong() { co_yield WaitForSeconds(1e9f); }
    // The predicate reads through the pointer at each check, so the caller's flag must outlive the
    // wait.
    Routine WaitFlag(const bool* flag) { co_yield WaitUntil([flag] { return *flag; }); }
};

// The manual clock moves 1/60 s a frame however long the frame really took, so the simulated work
// does not depend on the machine's speed.
std::unique_ptr<Runtime> MakeRuntime() {
    Debug::SetStderrEnabled(false);
    return std::make_unique<Runtime>(std::make_unique<ManualClock>(1.0 / 60.0));
}
} // namespace

// 10 000 endless tweens (values and transforms) and 10 000 routines waiting on time or a predicate.
static void BM_FrameWithTweensAndRoutines(benchmark::State& state) {
    const int tweens = static_cast<int>(state.range(0));
    const int routines = static_cast<int>(state.range(1));
    auto rt = MakeRuntime();
    // Sized once and not resized afterwards: the tweens below keep pointers to its elements, which
    // a reallocation would leave dangling.
    std::vector<float> values(static_cast<size_t>(tweens), 0.f);
    std::vector<Transform*> movers;
    for (int i = 0; i < 100; ++i) movers.push_back(CreateGameObject("Mover")->transform());
    for (int i = 0; i < tweens; ++i) {
        // Every tenth tween moves a transform. With 10 000 tweens that is 1000 over 100 movers,
        // ten on each; i = 1230 goes to mover 123 % 100 = 23.
        if (i % 10 == 0) {
            Tweens::DOLocalMoveY(movers[static_cast<size_t>(i / 10) % movers.size()], 1.f, 1.f)
                ->SetLoops(-1, LoopType::Yoyo)->SetEase(Ease::InOutSine);
        } else {
            float* v = &values[static_cast<size_t>(i)];
            // Durations run from 0.501 to 0.599 s, so the tweens do not all turn round on the same
            // frame. Endless loops keep the load constant.
            Tween::To([v] { return *v; }, [v](float x) { *v = x; }, 1.f, 0.5f + 0.001f * static_cast<float>(i % 100))
                ->SetLoops(-1, LoopType::Yoyo);
        }
    }
    // Stays false, so the predicate routines never finish.
    bool flag = false;
    std::vector<Host*> hosts;
    for (int i = 0; i < 100; ++i) hosts.push_back(CreateGameObject("Host")->AddComponent<Host>());
    // 10 000 routines make 100 per host. As the host count is even, even-numbered hosts get only
    // time waits and odd-numbered ones only predicate waits.
    for (int i = 0; i < routines; ++i) {
        Host* h = hosts[static_cast<size_t>(i) % hosts.size()];
        if (i % 2 == 0) h->StartCoroutine(h->WaitLong());
        else h->StartCoroutine(h->WaitFlag(&flag));
    }
    rt->Frame(); // warm up
    for (auto _ : state) rt->Frame();
    state.counters["tweens"] = Tween::ActiveCount();
    state.counters["routines"] = static_cast<double>(rt->routines().runningCount());
}
// Both loads together, then tweens alone, then routines alone, so that each one's share can be
// told apart.
BENCHMARK(BM_FrameWithTweensAndRoutines)->Args({10000, 10000})->Args({10000, 0})->Args({0, 10000})->Unit(benchmark::kMicrosecond);

// The trigger pass over 2 000 colliders laid out like a track: coins, pads and gates along 2 km,
// with a handful of player bodies driving through them.
static void BM_TriggerPass(benchmark::State& state) {
    const int colliders = static_cast<int>(state.range(0));
    auto rt = MakeRuntime();
    // A fixed seed gives the same layout on each run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> lane(-3.f, 3.f);
    for (int i = 0; i < colliders; ++i) {
        auto* go = CreateGameObject("Pickup");
        // Spreads the pickups evenly over 2000 units: 2000 colliders stand 1 apart, at z from 0 to
        // 1999.
        go->transform()->SetPosition({lane(rng), 0.5f, static_cast<float>(i) * (2000.f / static_cast<float>(colliders))});
        // A third are boxes, turned 30 degrees so that they are not aligned with the axes; the
        // rest are spheres.
        if (i % 3 == 0) {
            auto* b = go->AddComponent<BoxCollider>();
            b->size = {2, 1, 0.5f};
            b->isTrigger = true;
            go->transform()->SetLocalEulerAngles({0, 30, 0});
        } else {
            auto* s = go->AddComponent<SphereCollider>();
            s->radius = 0.5f;
            s->isTrigger = true;
        }
    }
    // Six cars start 5 apart, at z from 0 to 25. At speed 20 and a step of 0.02 each moves 0.4 a
    // step, passing a pickup about every 2.5 steps. With gravity off they stay at the pickups'
    // height.
    for (int i = 0; i < 6; ++i) {
        auto* car = CreateGameObject("Player");
        car->transform()->SetPosition({lane(rng), 0.5f, static_cast<float>(i) * 5.f});
        car->AddComponent<BoxCollider>()->size = {1, 1, 2};
        auto* body = car->AddComponent<Rigidbody>();
        body->useGravity = false;
        body->velocity = {0, 0, 20};
    }
    Physics::Simulate(0.02f); // warm up
    // Steps physics directly instead of running a frame, so tweens and routines are not part of
    // the time.
    for (auto _ : state) Physics::Simulate(0.02f);
    state.counters["colliders"] = static_cast<double>(Physics::activeColliderCount());
    // Read after the loop, so it describes the last step and is not an average.
    state.counters["overlaps"] = static_cast<double>(Physics::overlapCount());
}
BENCHMARK(BM_TriggerPass)->Arg(2000)->Unit(benchmark::kMicrosecond);
