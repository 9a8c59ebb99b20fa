/*
 * Collects instantaneous frame rates in a coroutine and hands their average, without outliers, to
 * a callback. TakeSample checks the arguments and clears the shared list, which FpsSampler then
 * fills up to the requested count.
 */
#include "gm/ZalGmFpsSampler.h"

#include "platform/time/Time.h"
#include "scheduling/CoroutineController.h"

namespace ZaltroGM {

void ZalGmFpsSampler::TakeSample(int sampleCount, float sampleRate, std::function<void(float)> onComplete) {
    // The negated comparison also refuses a NaN rate, which `sampleRate <= 0` would let through.
    if (sampleCount < 1 || !(sampleRate > 0)) {
        Log.Warning("A sample needs at least one value and a positive rate. Sample will NOT be taken");
        return;
    }
    _snapshots.clear();
    ZaltroCoroutine::CoroutineController::StartCoroutine(FpsSampler(sampleCount, sampleRate, std::move(onComplete)));
}

Engine::Routine ZalGmFpsSampler::FpsSampler(int targetSampleCount, float sampleRate, std::function<void(float)> onComplete) {
    while (static_cast<int>(_snapshots.size()) < targetSampleCount) {
        co_yield Engine::WaitForSecondsRealtime(1.0f / sampleRate);
        // The frame time in double precision: a float frame time of an exact 30 fps frame reads 29.999998.
        double frame = Engine::Time::S().unscaledDeltaTime;
        // A zero frame time is skipped rather than divided by; the loop then waits for another
        // frame.
        if (frame > 0) _snapshots.push_back(static_cast<float>(1.0 / frame));
    }
    auto kept = SkipOutliers(_snapshots, 1.0, [](float v) { return v; });
    double sum = 0;
    for (float v : kept) sum += v;
    float average = static_cast<float>(sum / static_cast<double>(kept.size()));
    if (onComplete) onComplete(average);
}

} // namespace ZaltroGM
