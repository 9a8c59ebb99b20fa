#pragma once
// The process-wide random source. Every random draw of the game goes through it, so one seed
// (--seed) reproduces a whole run. The generator and the arithmetic are our own (not the standard
// library's distributions), so a seed gives the same draws on every build.
//
// When an engine Runtime ends, the source rewinds to its seed: each test starts from the same
// sequence.
#include <cstdint>

namespace Engine {

class Random {
public:
    // Restarts the sequence from `seed`.
    static void InitState(uint64_t seed);
    // The seed of the current sequence (drawn from the time at first use unless set).
    static uint64_t seed();

    // An integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
    static int Range(int minInclusive, int maxExclusive);
    // A float in [minInclusive, maxInclusive] (either order).
    static float Range(float minInclusive, float maxInclusive);
    // A float in [0, 1].
    static float value();
    // 64 random bits.
    static uint64_t NextBits();
};

} // namespace Engine
