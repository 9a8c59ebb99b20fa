/*
 * Implements the clocks and the readings Time takes directly from the current run's clock, with
 * fallbacks for calls made outside a run.
 */
#include "platform/time/Time.h"

#include "platform/core/Runtime.h"

namespace Engine {

Time::State& Time::OutsideRun() {
    static State outside;
    return outside;
}

RealClock::RealClock() : _start(std::chrono::steady_clock::now()) {}
// Counts from construction on the steady clock, so changes to the system date do not affect it.
double RealClock::Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - _start).count();
}
int64_t RealClock::UtcNowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

ManualClock::ManualClock(double frameDt)
    : _frameDt(frameDt),
      _startUtcMs(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count()) {}

float Time::realtimeSinceStartup() { return static_cast<float>(realtimeSinceStartupAsDouble()); }
double Time::realtimeSinceStartupAsDouble() {
    auto* rt = Runtime::Current();
    // Outside a run this is a constant 0, so durations measured there come out as zero.
    return rt ? rt->clock().Seconds() : 0.0;
}
int64_t Time::UtcNowMs() {
    auto* rt = Runtime::Current();
    if (rt) return rt->clock().UtcNowMs();
    // A temporary clock suffices, since the date does not depend on its start time.
    return RealClock().UtcNowMs();
}

} // namespace Engine
