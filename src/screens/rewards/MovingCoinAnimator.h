#pragma once
// Bursts the coin images out of their parent point, lets them hang for a moment and pulls them one
// after another into a target (the coin bar). Coin i leaves after 0.05 × (i + 1) s, bursts for
// 0.5 s, hangs 0.2 s and flies 1 s: the first coin lands 1.75 s after Move, the last one
// 0.05 s later per further coin. All on scaled game time.
#include <functional>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/Math.h"
#include "platform/resources/ComponentRegistry.h"
#include "util/RuntimeReset.h"

namespace Game::Scripts::Views {

class MovingCoinAnimator : public Engine::Component {
public:
    using Action = std::function<void()>;
    // Raised as each coin reaches the target.
    static inline ZaltroUtils::StaticEvent<> CoinLanded;

    // Plays one burst-and-collect. The callbacks replace those of an earlier Move, whose coins
    // still in flight then report to these. An empty coin list reports nothing.
    void Move(Action onFirstCoinCollected, Action onLastCoinCollected);
    // Every coin back at the burst point with scale 1.
    void ResetCoins();
    // Moves the target marker to `target`'s world position (the marker stays the same object).
    void SetTargetPosition(Engine::Transform* target);
    float GetDuration() const { return duration; }
    bool HasTarget() const { return static_cast<bool>(_targetPosition); }

    const std::vector<Engine::Ref<Engine::GameObject>>& Coins() const { return _coins; }
    void SetCoins(std::vector<Engine::Ref<Engine::GameObject>> coins) { _coins = std::move(coins); }
    void SetTarget(Engine::Transform* target) { _targetPosition = target; }
    Engine::Transform* Target() const { return _targetPosition.Get(); }
    void SetTargetPositionOffset(Engine::Vector3 offset) { _targetPositionOffset = offset; }

    // Flight time of the second leg; set to 1 whenever a coin starts it.
    float duration = 1.f;

    void OnEnable() override;

    // Scene data: "Coins" (coin objects, children of the burst point), "TargetPosition" (object),
    // "TargetPositionOffset" [x, y, z].
    static const Engine::FieldTable<MovingCoinAnimator>& Fields();

private:
    void StartSecondLeg(size_t index);

    std::vector<Engine::Ref<Engine::GameObject>> _coins;
    Engine::Ref<Engine::Transform> _targetPosition;
    Engine::Vector3 _targetPositionOffset{0, 0, 0};
    Engine::Event<> _firstCoinCollected;
    Engine::Event<> _lastCoinCollected;
    bool _coinsHidden = false;
};

} // namespace Game::Scripts::Views
