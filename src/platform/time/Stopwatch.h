#pragma once
// A pausable stopwatch on the engine's real (unscaled) clock: elapsed time accumulates while it
// runs, so a manual clock makes every measured duration deterministic.
#include "platform/time/Time.h"

namespace Engine {

class Stopwatch {
public:
    Stopwatch() = default;
    // A running stopwatch from now.
    static Stopwatch StartNew() {
        Stopwatch s;
        s.Start();
        return s;
    }

    bool IsRunning() const { return _running; }
    // Starts or resumes; no-op while running.
    void Start() {
        if (_running) return;
        _startedAt = Time::realtimeSinceStartupAsDouble();
        _running = true;
    }
    // Stops and keeps the elapsed time; no-op while stopped.
    void Stop() {
        if (!_running) return;
        _accumulated += Time::realtimeSinceStartupAsDouble() - _startedAt;
        _running = false;
    }
    // Stopped at zero.
    void Reset() {
        _running = false;
        _accumulated = 0;
    }
    // Zero, then running.
    void Restart() {
        Reset();
        Start();
    }
    double ElapsedSeconds() const {
        return _accumulated + (_running ? Time::realtimeSinceStartupAsDouble() - _startedAt : 0.0);
    }

private:
    bool _running = false;
    double _startedAt = 0;
    double _accumulated = 0;
};

} // namespace Engine
