#pragma once
// The process-wide random source. Every random draw of the game goes through it, so one seed
// (--seed) reproduces a whole run. The generator and the arithmetic are our own (not the standard
// library's distributions), so a seed gives the same draws on every build.
//
// Each engine run has its own source, started at the seed last set (by InitState, in that run or
// before it; at first use one is drawn from the time), so a seed set before a run is that run's
// and a run that sets none repeats the previous run's sequence: each test starts from the same one.
#include <cstdint>

namespace Engine {

class Random {
public:
    // Restarts the sequence from `seed`; the runs that follow start from it too.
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
