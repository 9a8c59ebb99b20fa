#pragma once
// The frame's time of one run: what Time reports. The Runtime holds one (it starts at these values
// with every run); Time reads the current run's.

namespace Engine {

struct TimeState {
    double deltaTime = 0, unscaledDeltaTime = 0, time = 0, unscaledTime = 0;
    double fixedDeltaTime = 0.02, fixedTime = 0, timeScale = 1, maximumDeltaTime = 1.0 / 3.0;
    double lastClock = 0;
    long frameCount = 0;
    bool inFixedStep = false;
};

} // namespace Engine
