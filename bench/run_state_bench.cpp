// The cost of reaching a facade's state of the run, next to a plain static in the same program:
//   bench_run_state
// Each iteration does 64 look-ups, each followed by a compiler barrier so that none is folded or
// hoisted; ns_per_lookup is the time of one look-up with its read.
//   PlainStatic         a function-local static (what the facades held before)
//   RunStateSameType    Engine::RunState<T>() called again and again for one T (the usual case:
//                       a facade called many times in a row)
//   RunStateTwoTypes    alternating between two types, so each call misses the one-entry cache
//   RunStateTwoOwners   one type, two owners (static events), alternating
//   TimeDeltaTime       Time::deltaTime(), which reads the time the Runtime holds
//   RandomValue / PlainXorshift   a random draw through the run's source vs a bare generator
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "platform/app/Random.h"
#include "platform/core/Debug.h"
#include "platform/core/Runtime.h"
#include "platform/time/Time.h"

using namespace Engine;

namespace {
constexpr int LookupsPerIteration = 64;

struct CounterA {
    int64_t value = 1;
};
struct CounterB {
    int64_t value = 2;
};

// Not inlined, as a facade's accessor in another translation unit would not be.
__attribute__((noinline)) CounterA& PlainA() {
    static CounterA a;
    return a;
}
__attribute__((noinline)) CounterA& RunA(const void* owner = nullptr) { return RunState<CounterA>(owner); }
__attribute__((noinline)) CounterB& RunB() { return RunState<CounterB>(); }

std::unique_ptr<Runtime> MakeRuntime() {
    Debug::SetStderrEnabled(false);
    return std::make_unique<Runtime>(std::make_unique<ManualClock>(1.0 / 60.0));
}

template <class F> void Loop(benchmark::State& state, F&& lookup) {
    int64_t sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < LookupsPerIteration; ++i) {
            sum += lookup(i);
            benchmark::ClobberMemory(); // every look-up reads again, as calls far apart in a frame do
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * LookupsPerIteration);
    state.counters["ns_per_lookup"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * LookupsPerIteration,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

static void BM_PlainStatic(benchmark::State& state) {
    auto rt = MakeRuntime();
    Loop(state, [](int) { return PlainA().value; });
}
BENCHMARK(BM_PlainStatic);

static void BM_RunStateSameType(benchmark::State& state) {
    auto rt = MakeRuntime();
    Loop(state, [](int) { return RunA().value; });
}
BENCHMARK(BM_RunStateSameType);

static void BM_RunStateTwoTypes(benchmark::State& state) {
    auto rt = MakeRuntime();
    Loop(state, [](int i) { return (i & 1) ? RunA().value : RunB().value; });
}
BENCHMARK(BM_RunStateTwoTypes);

static void BM_RunStateTwoOwners(benchmark::State& state) {
    auto rt = MakeRuntime();
    static const int first = 0, second = 0;
    Loop(state, [](int i) { return RunA((i & 1) ? &first : &second).value; });
}
BENCHMARK(BM_RunStateTwoOwners);

static void BM_TimeDeltaTime(benchmark::State& state) {
    auto rt = MakeRuntime();
    rt->Frame();
    Loop(state, [](int) { return static_cast<int64_t>(Time::deltaTime() * 1000.f) + Time::frameCount(); });
}
BENCHMARK(BM_TimeDeltaTime);

static void BM_RandomValue(benchmark::State& state) {
    auto rt = MakeRuntime();
    Random::InitState(7);
    Loop(state, [](int) { return static_cast<int64_t>(Random::NextBits() >> 60); });
}
BENCHMARK(BM_RandomValue);

__attribute__((noinline)) uint64_t PlainXorshift() {
    static uint64_t x = 88172645463325252ull;
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
}

static void BM_PlainXorshift(benchmark::State& state) {
    auto rt = MakeRuntime();
    Loop(state, [](int) { return static_cast<int64_t>(PlainXorshift() >> 60); });
}
BENCHMARK(BM_PlainXorshift);
