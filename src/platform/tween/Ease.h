#pragma once
// Easing curves: map normalised time t in [0, 1] to progress. Every curve maps 0 to 0 and 1 to 1;
// the Back curves overshoot in between.
namespace Engine {

enum class Ease {
    Linear,
    InSine, OutSine, InOutSine,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InExpo, OutExpo, InOutExpo,
    InBack, OutBack, InOutBack,
};

// Progress of `ease` at normalised time `t` (t outside [0, 1] is clamped).
float EaseEvaluate(Ease ease, float t);

} // namespace Engine
