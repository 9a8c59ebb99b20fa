/*
 * Plays a two-leg flight for the coins: Move resets them, rebinds both callbacks and spreads them
 * at random in local space, then StartSecondLeg pulls each one to the target in world space and
 * hides it. The end of a coin's first tween starts its second, so the coins run independently of
 * one another. A coin's place in the list, not the landing order, decides which landing reports
 * first or last. Empty slots are skipped throughout.
 */
#include "screens/rewards/MovingCoinAnimator.h"

#include "platform/app/Random.h"
#include "platform/core/GameObject.h"
#include "platform/tween/Tweens.h"

namespace Game::Scripts::Views {

// The flag makes this a one-time step, so enabling the object again does not hide coins that are
// already flying.
void MovingCoinAnimator::OnEnable() {
    // The coins wait hidden until the first burst.
    if (_coinsHidden) return;
    _coinsHidden = true;
    for (auto& coin : _coins)
        if (coin) coin->SetActive(false);
}

void MovingCoinAnimator::ResetCoins() {
    for (auto& coin : _coins) {
        if (!coin) continue;
        coin->transform()->SetLocalPosition({0, 0, 0});
        coin->transform()->SetLocalScale({1, 1, 1});
    }
}

void MovingCoinAnimator::SetTargetPosition(Engine::Transform* target) {
    if (_targetPosition && target) _targetPosition->SetPosition(target->position());
}

void MovingCoinAnimator::Move(Action onFirstCoinCollected, Action onLastCoinCollected) {
    // The burst tweens use local positions, so each coin has to start from the parent's origin,
    // not from where its last flight ended.
    ResetCoins();
    // Cleared before subscribing, or the callbacks of an earlier Move would be called along with
    // the new ones.
    _firstCoinCollected.Clear();
    _lastCoinCollected.Clear();
    _firstCoinCollected.Subscribe([cb = std::move(onFirstCoinCollected)] {
        if (cb) cb();
    });
    _lastCoinCollected.Subscribe([cb = std::move(onLastCoinCollected)] {
        if (cb) cb();
    });
    for (size_t i = 0; i < _coins.size(); ++i) {
        Engine::GameObject* coin = _coins[i].Get();
        if (!coin) continue;
        const int a = Engine::Random::Range(-150, 150);
        const int b = Engine::Random::Range(-150, 150);
        coin->SetActive(true);
        Engine::Tweens::DOLocalMove(coin->transform(), {static_cast<float>(a), static_cast<float>(b), 0}, 0.5f)
            ->SetDelay(0.05f * static_cast<float>(i + 1))
            ->OnComplete([self = Engine::Ref<MovingCoinAnimator>(this), i] {
                // The index is passed on and the coin looked up again, so a coin that vanished
                // during the burst is simply dropped.
                if (self) self->StartSecondLeg(i);
            });
    }
}

// Without a target the coin ends at its own position plus the offset.
void MovingCoinAnimator::StartSecondLeg(size_t index) {
    Engine::GameObject* coin = _coins[index].Get();
    if (!coin) return;
    duration = 1.f;
    // The target is read now: a bar that moved during the burst is still hit.
    Engine::Vector3 to = (_targetPosition ? _targetPosition->position() : coin->transform()->position()) +
                         _targetPositionOffset;
    Engine::Ref<MovingCoinAnimator> self(this);
    Engine::Tweens::DOMove(coin->transform(), to, duration)
        ->SetEase(Engine::Ease::InSine)
        ->SetDelay(0.2f)
        ->OnComplete([self, index] {
            if (!self) return;
            Engine::GameObject* c = self->_coins[index].Get();
            if (c) {
                c->SetActive(false);
                Engine::Tweens::Kill(c->transform());
            }
            // The count is taken before any handler runs, so a handler that changes the list does
            // not alter which landing is last.
            const size_t n = self->_coins.size();
            if (CoinLanded.HasSubscribers()) CoinLanded.Raise();
            // With a single coin both are raised, first then last.
            if (index == 0) self->_firstCoinCollected.Raise();
            if (index + 1 == n) self->_lastCoinCollected.Raise();
        });
}

const Engine::FieldTable<MovingCoinAnimator>& MovingCoinAnimator::Fields() {
    static const auto table = Engine::FieldTable<MovingCoinAnimator>()
                                  .RefList("Coins", &MovingCoinAnimator::_coins)
                                  .Ref("TargetPosition", &MovingCoinAnimator::_targetPosition)
                                  .Value("TargetPositionOffset", &MovingCoinAnimator::_targetPositionOffset);
    return table;
}

} // namespace Game::Scripts::Views
