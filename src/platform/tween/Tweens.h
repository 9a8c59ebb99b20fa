#pragma once
// Shortcut tweens on transforms and colours. Each one targets the transform (or the given object),
// so Tween::Kill(transform) stops it and it dies with the object. Start values are read when the
// tween leaves its delay. Setters do nothing once the target is gone (also inside sequences).
#include <functional>
#include <vector>

#include "platform/tween/Sequence.h"
#include "platform/tween/Tween.h"
#include "platform/tween/TweenPath.h"

namespace Engine {

class Transform;

enum class RotateMode {
    Fast,          // each Euler angle takes the shortest way (never more than 180 degrees)
    FastBeyond360, // Euler angles move by exactly end - start, so 0 to 720 spins twice
};

namespace Tweens {

// World position.
TweenerPtr<Vector3> DOMove(Transform* t, const Vector3& to, float duration, bool snapping = false);
TweenerPtr<float> DOMoveX(Transform* t, float to, float duration, bool snapping = false);
TweenerPtr<float> DOMoveY(Transform* t, float to, float duration, bool snapping = false);
TweenerPtr<float> DOMoveZ(Transform* t, float to, float duration, bool snapping = false);
// Local position.
TweenerPtr<Vector3> DOLocalMove(Transform* t, const Vector3& to, float duration, bool snapping = false);
TweenerPtr<float> DOLocalMoveX(Transform* t, float to, float duration, bool snapping = false);
TweenerPtr<float> DOLocalMoveY(Transform* t, float to, float duration, bool snapping = false);
TweenerPtr<float> DOLocalMoveZ(Transform* t, float to, float duration, bool snapping = false);

// Rotation to Euler angles in degrees (world or local). From() takes Euler angles as well.
TweenerPtr<Vector3> DORotate(Transform* t, const Vector3& toEuler, float duration, RotateMode mode = RotateMode::Fast);
TweenerPtr<Vector3> DOLocalRotate(Transform* t, const Vector3& toEuler, float duration, RotateMode mode = RotateMode::Fast);
// Rotation along the shortest arc between two orientations.
TweenerPtr<Quaternion> DORotateQuaternion(Transform* t, const Quaternion& to, float duration);
TweenerPtr<Quaternion> DOLocalRotateQuaternion(Transform* t, const Quaternion& to, float duration);

// Local scale.
TweenerPtr<Vector3> DOScale(Transform* t, const Vector3& to, float duration);
TweenerPtr<Vector3> DOScale(Transform* t, float to, float duration);

// Along waypoints, starting from where the transform stands when the tween starts, at constant
// speed. The tween's value is the path percentage 0..1. `resolution` samples per curved segment.
TweenerPtr<float> DOPath(Transform* t, std::vector<Vector3> waypoints, float duration,
                         PathType type = PathType::Linear, int resolution = 10);
TweenerPtr<float> DOLocalPath(Transform* t, std::vector<Vector3> waypoints, float duration,
                              PathType type = PathType::Linear, int resolution = 10);

// Colour of anything through a getter and setter; `target` is what it dies with and is killed by.
TweenerPtr<Color> DOColor(const Object* target, std::function<Color()> get, std::function<void(const Color&)> set,
                          const Color& to, float duration);
// Alpha only, other channels read afresh at every step.
TweenerPtr<float> DOFade(const Object* target, std::function<Color()> get, std::function<void(const Color&)> set,
                         float toAlpha, float duration);

SequencePtr NewSequence();
inline TweenPtr DelayedCall(float seconds, TweenCallback fn, bool ignoreTimeScale = true) {
    return Tween::DelayedCall(seconds, std::move(fn), ignoreTimeScale);
}
inline int Kill(const void* targetOrId, bool complete = false) { return Tween::Kill(targetOrId, complete); }
inline int Kill(const Object* target, bool complete = false) { return Tween::Kill(target, complete); }
inline int Complete(const void* targetOrId) { return Tween::Complete(targetOrId); }
inline int Complete(const Object* target) { return Tween::Complete(target); }

} // namespace Tweens
} // namespace Engine
