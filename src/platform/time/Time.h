#pragma once
// Game time. Everything time-related (scaled and unscaled time, stopwatches, the UTC date-time)
// comes from one Clock, so a manual clock makes every wait and timestamp deterministic.
#include <chrono>
#include <cstdint>
#include <memory>

#include "platform/core/Runtime.h"
#include "platform/time/TimeState.h"

namespace Engine {

// Source of real time. Seconds() is monotonic; UtcNowMs() is the wall date in Unix milliseconds.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double Seconds() const = 0;
    virtual int64_t UtcNowMs() const = 0;
    // Called once at the start of each frame (a manual clock advances here).
    virtual void BeginFrame() {}
    // True when frames advance time by a fixed step instead of by the wall clock.
    virtual bool IsManual() const { return false; }
};

class RealClock : public Clock {
public:
    RealClock();
    double Seconds() const override;
    int64_t UtcNowMs() const override;
private:
    std::chrono::steady_clock::time_point _start;
};

// Advances by `frameDt` seconds at every frame (and by Advance). Starts at the real current date.
class ManualClock : public Clock {
public:
    explicit ManualClock(double frameDt = 0.02);
    double Seconds() const override { return _seconds; }
    int64_t UtcNowMs() const override { return _startUtcMs + static_cast<int64_t>(_seconds * 1000.0); }
    void BeginFrame() override { _seconds += _frameDt; }
    bool IsManual() const override { return true; }
    void Advance(double s) { _seconds += s; }
    double frameDt() const { return _frameDt; }
    void SetFrameDt(double dt) { _frameDt = dt; }
private:
    double _frameDt;
    double _seconds = 0;
    int64_t _startUtcMs;
};

// Static view of the current frame's time (the usual engine's Time class).
class Time {
public:
    static float deltaTime() { return static_cast<float>(S().deltaTime); }
    static float unscaledDeltaTime() { return static_cast<float>(S().unscaledDeltaTime); }
    static float time() { return static_cast<float>(S().time); }
    static double timeAsDouble() { return S().time; }
    static float unscaledTime() { return static_cast<float>(S().unscaledTime); }
    static double unscaledTimeAsDouble() { return S().unscaledTime; }
    // Real seconds since start-up, read from the clock now (not frame-cached).
    static float realtimeSinceStartup();
    static double realtimeSinceStartupAsDouble();
    static float fixedDeltaTime() { return static_cast<float>(S().fixedDeltaTime); }
    static void SetFixedDeltaTime(float v) { S().fixedDeltaTime = v; }
    static float fixedTime() { return static_cast<float>(S().fixedTime); }
    static float timeScale() { return static_cast<float>(S().timeScale); }
    static void SetTimeScale(float v) { S().timeScale = v < 0 ? 0 : v; }
    static float maximumDeltaTime() { return static_cast<float>(S().maximumDeltaTime); }
    static long frameCount() { return S().frameCount; }
    static bool inFixedTimeStep() { return S().inFixedStep; }
    // Current UTC date-time in Unix milliseconds, from the engine clock.
    static int64_t UtcNowMs();

    // The current run's time (the Runtime holds it). Outside a run the callers share one that no
    // run ever touches, so a run starts from TimeState's initial values.
    using State = TimeState;
    static State& S() {
        Runtime* rt = Runtime::Current();
        return rt ? rt->time() : OutsideRun();
    }

private:
    static State& OutsideRun();
};

} // namespace Engine
