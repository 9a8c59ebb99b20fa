#pragma once
// The scale animations shared by popup and overlay views. One animation per view transform: a new
// one kills the running one without completing it, so an interrupted opening never reports opened.
#include <functional>

#include "platform/core/Math.h"
#include "platform/tween/Ease.h"

namespace Engine { class Transform; }

namespace ZaltroNavigation::detail {

// Tweens the local scale of `t` to `end` in `duration` s (game time) with `ease`, then `onComplete`.
void ScaleTo(Engine::Transform* t, const Engine::Vector3& end, float duration, Engine::Ease ease,
             std::function<void()> onComplete);
// Kills a running scale animation of `t` without completing it.
void KillScale(Engine::Transform* t);

} // namespace ZaltroNavigation::detail
