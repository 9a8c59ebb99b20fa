/*
 * Computes progress along an easing curve with one closed formula per curve. The ends are answered
 * before the switch, so the formulas only see t strictly between 0 and 1.
 */
#include "platform/tween/Ease.h"

#include <cmath>

namespace Engine {

namespace {
constexpr float kPi = 3.14159265358979323846f;
constexpr float kBack = 1.70158f;        // the classic 10% overshoot
constexpr float kBackInOut = kBack * 1.525f;
} // namespace

float EaseEvaluate(Ease ease, float t) {
    // Exact ends matter because some formulas miss them: InExpo at 0 would give 2^-10, about
    // 0.001, and leave a small jump.
    if (t <= 0.f) return 0.f;
    if (t >= 1.f) return 1.f;
    switch (ease) {
    case Ease::Linear: return t;
    case Ease::InSine: return 1.f - std::cos(t * kPi * 0.5f);
    case Ease::OutSine: return std::sin(t * kPi * 0.5f);
    case Ease::InOutSine: return -0.5f * (std::cos(kPi * t) - 1.f);
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return -t * (t - 2.f);
    // The second half mirrors the first: t = 0.25 gives 0.125 and t = 0.75 gives 0.875.
    case Ease::InOutQuad: return t < 0.5f ? 2.f * t * t : 1.f - 2.f * (1.f - t) * (1.f - t);
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: { float u = t - 1.f; return u * u * u + 1.f; }
    case Ease::InOutCubic: {
        if (t < 0.5f) return 4.f * t * t * t;
        float u = 2.f * t - 2.f;
        return 0.5f * u * u * u + 1.f;
    }
    case Ease::InExpo: return std::pow(2.f, 10.f * (t - 1.f));
    case Ease::OutExpo: return 1.f - std::pow(2.f, -10.f * t);
    case Ease::InOutExpo:
        return t < 0.5f ? 0.5f * std::pow(2.f, 20.f * t - 10.f) : 1.f - 0.5f * std::pow(2.f, -20.f * t + 10.f);
    // Dips below 0 first: t = 0.5 gives about -0.088, so callers must accept progress outside
    // 0..1.
    case Ease::InBack: return t * t * ((kBack + 1.f) * t - kBack);
    case Ease::OutBack: { float u = t - 1.f; return u * u * ((kBack + 1.f) * u + kBack) + 1.f; }
    case Ease::InOutBack: {
        float u = t * 2.f;
        if (u < 1.f) return 0.5f * (u * u * ((kBackInOut + 1.f) * u - kBackInOut));
        u -= 2.f;
        return 0.5f * (u * u * ((kBackInOut + 1.f) * u + kBackInOut) + 2.f);
    }
    }
    // Reached only for a value outside the enum, which is then treated as linear.
    return t;
}

} // namespace Engine
