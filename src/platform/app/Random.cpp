#include "platform/app/Random.h"

#include <chrono>

#include "platform/core/Runtime.h"

namespace Engine {

namespace {
uint64_t SplitMix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

// xoshiro256** seeded through splitmix64.
struct Source {
    uint64_t seed = 0;
    uint64_t s[4] = {};

    void Init(uint64_t sd) {
        seed = sd;
        uint64_t x = sd;
        for (auto& w : s) w = SplitMix(x);
    }
    uint64_t Next() {
        uint64_t result = Rotl(s[1] * 5, 7) * 9;
        uint64_t t = s[1] << 17;
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = Rotl(s[3], 45);
        return result;
    }
};

// The one value that outlives runs, on purpose: the seed a run starts from. A seed set before a
// run (by a test, a tool, the app) is that run's, and a run that sets none repeats the previous
// run's sequence from its start, so tests are independent of the order they run in.
struct NextRun {
    uint64_t seed = 0;
    bool set = false;
};
NextRun& Carried() {
    static NextRun next;
    if (!next.set) next = {static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()), true};
    return next;
}

// The run's source (Engine::RunState), started at the carried seed when the run first draws.
struct RunSource : Source {
    RunSource() { Init(Carried().seed); }
};
Source& Use() { return RunState<RunSource>(); }
} // namespace

void Random::InitState(uint64_t seed) {
    Carried() = {seed, true};
    Use().Init(seed);
}

uint64_t Random::seed() { return Use().seed; }

uint64_t Random::NextBits() { return Use().Next(); }

int Random::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
    uint64_t pick = static_cast<uint64_t>((static_cast<unsigned __int128>(NextBits()) * span) >> 64);
    return static_cast<int>(static_cast<int64_t>(minInclusive) + static_cast<int64_t>(pick));
}

float Random::value() {
    return static_cast<float>(NextBits() >> 40) / static_cast<float>((1u << 24) - 1);
}

float Random::Range(float minInclusive, float maxInclusive) {
    float v = minInclusive + (maxInclusive - minInclusive) * value();
    // Guard the ends against rounding of the product.
    float lo = minInclusive < maxInclusive ? minInclusive : maxInclusive;
    float hi = minInclusive < maxInclusive ? maxInclusive : minInclusive;
    return v < lo ? lo : v > hi ? hi : v;
}

} // namespace Engine
