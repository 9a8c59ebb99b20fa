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
    bool seeded = false;
    bool boundToRuntime = false;

    void Init(uint64_t sd) {
        seed = sd;
        uint64_t x = sd;
        for (auto& w : s) w = SplitMix(x);
        seeded = true;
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

Source& R() {
    static Source r;
    return r;
}

// Makes sure the source is seeded and rewinds when the current Runtime ends.
Source& Use() {
    auto& r = R();
    if (!r.seeded)
        r.Init(static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    if (!r.boundToRuntime)
        if (auto* rt = Runtime::Current()) {
            r.boundToRuntime = true;
            rt->OnShutdown([] {
                auto& src = R();
                src.Init(src.seed);
                src.boundToRuntime = false;
            });
        }
    return r;
}
} // namespace

void Random::InitState(uint64_t seed) {
    Use();
    R().Init(seed);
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
