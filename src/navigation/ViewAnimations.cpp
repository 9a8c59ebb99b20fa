/*
 * Runs scale tweens keyed by their transform, so one can replace or stop another.
 */
#include "navigation/ViewAnimations.h"

#include "platform/core/Transform.h"
#include "platform/tween/Tween.h"

namespace ZaltroNavigation::detail {

void ScaleTo(Engine::Transform* t, const Engine::Vector3& end, float duration, Engine::Ease ease,
             std::function<void()> onComplete) {
    KillScale(t);
    Engine::Ref<Engine::Transform> ref(t);
    // Both callbacks test the reference first: if it is empty, the getter reports scale 1 and the
    // setter does nothing.
    Engine::Tween::To([ref] { return ref ? ref->localScale() : Engine::Vector3(1, 1, 1); },
                      [ref](const Engine::Vector3& v) { if (ref) ref->SetLocalScale(v); }, end, duration)
        ->SetTarget(static_cast<const Engine::Object*>(t))
        ->SetEase(ease)
        ->OnComplete(std::move(onComplete));
}

void KillScale(Engine::Transform* t) { Engine::Tween::Kill(static_cast<const Engine::Object*>(t), false); }

} // namespace ZaltroNavigation::detail
