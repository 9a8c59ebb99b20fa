#include "gm/models/PlayerProgress.h"

#include <cmath>
#include <cstdio>

namespace ZaltroGM::Models {

void PlayerProgress::SaveDuration() {
    _stopwatch.Stop();
    // nearbyint rounds halves to even in the default rounding mode.
    stepDuration += static_cast<int32_t>(std::nearbyint(_stopwatch.ElapsedSeconds()));
    _stopwatch.Reset();
}

std::string LevelStepName(int level) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "L%03d", level);
    return buf;
}

} // namespace ZaltroGM::Models
