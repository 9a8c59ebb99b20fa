#pragma once
// Measures the frame rate the device achieves: a sample is `sampleCount` instantaneous frame rates
// (1 / the frame's unscaled duration), one every 1 / `sampleRate` seconds of real time, averaged
// after dropping the values more than one standard deviation from the mean.
//
// One sample at a time: the routine runs under its own scheduler key, so a second TakeSample while
// one runs is refused by the scheduler.
#include <cmath>
#include <functional>
#include <vector>

#include "platform/routines/Routine.h"
#include "util/ZalLog.h"

namespace ZaltroGM {

class ZalGmFpsSampler {
public:
    ZalGmFpsSampler() : Log("ZalGmFpsSampler", ZaltroLog::DebugLevels::Info) {}

    // Clears the values and starts sampling; `onComplete(averageFps)` runs when done. A count below
    // 1 has no average: it is refused (logged) and `onComplete` never runs.
    void TakeSample(int sampleCount, float sampleRate, std::function<void(float averageFps)> onComplete);
    Engine::Routine FpsSampler(int targetSampleCount, float sampleRate, std::function<void(float)> onComplete);

    const std::vector<float>& Snapshots() const { return _snapshots; }

    // Population standard deviation of the selected numbers; 0 for no values.
    template <class T, class Selector>
    static double StandardDeviation(const std::vector<T>& values, Selector selector) {
        if (values.empty()) return 0;
        double mean = 0;
        for (const T& v : values) mean += static_cast<double>(selector(v));
        mean /= static_cast<double>(values.size());
        double sum = 0;
        for (const T& v : values) {
            double d = static_cast<double>(selector(v)) - mean;
            sum += d * d;
        }
        return std::sqrt(sum / static_cast<double>(values.size()));
    }

    // The values, in order, whose distance from the mean is at most k standard deviations (mean and
    // deviation computed once). A non-empty input always keeps at least one value.
    template <class T, class Selector>
    static std::vector<T> SkipOutliers(const std::vector<T>& values, double k, Selector selector) {
        std::vector<T> kept;
        if (values.empty()) return kept;
        double mean = 0;
        for (const T& v : values) mean += static_cast<double>(selector(v));
        mean /= static_cast<double>(values.size());
        double limit = k * StandardDeviation(values, selector);
        for (const T& v : values)
            if (std::abs(static_cast<double>(selector(v)) - mean) <= limit) kept.push_back(v);
        return kept;
    }

private:
    std::vector<float> _snapshots;
    ZaltroLog::ZalLog Log;
};

} // namespace ZaltroGM
