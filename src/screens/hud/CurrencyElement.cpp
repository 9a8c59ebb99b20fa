/*
 * Keeps the coin label in step with the player's balance and animates its container. Start
 * subscribes to the currency stat and to the insufficient-funds event, and OnDestroy must undo
 * both because the handlers capture a raw pointer. Tween and delay callbacks can outlive the
 * component, so they hold Refs and test them before use.
 */
#include "screens/hud/CurrencyElement.h"

#include "game/GameController.h"
#include "game/PlayerData.h"
#include "platform/core/GameObject.h"
#include "platform/tween/Tweens.h"
#include "scheduling/CoroutineController.h"
#include "screens/KiloFormatter.h"

namespace Game::Scripts::Views {

using Controllers::GameController;
using Helpers::KiloFormatter;
using Models::PlayerData;
using Models::StatKeys;
using ZaltroCoroutine::CoroutineController;

void CurrencyElement::Start() {
    // Set before subscribing, so the first change counts up or down from the opening balance.
    _currentCoin = PlayerData::CurrencyAmount();
    if (_currencyText) _currencyText->SetText(KiloFormatter::KiloFormat(_currentCoin));
    auto stat = PlayerData::Stats().At(StatKeys::CurrencyAmount);
    // Held weakly, so the element does not keep the stat alive; OnDestroy skips the unsubscribe if
    // the stat has gone.
    _stat = stat;
    _coinToken = stat->Changed.Subscribe([this] { OnCoinChanged(); });
    _shakeToken = GameController::InsufficientFundOccured.Subscribe([this] { ShakeElement(); });
}

void CurrencyElement::OnDestroy() {
    if (auto stat = _stat.lock()) stat->Changed.Unsubscribe(_coinToken);
    GameController::InsufficientFundOccured.Unsubscribe(_shakeToken);
    _coinToken = _shakeToken = 0;
}

void CurrencyElement::OnCoinChanged() { UpdateCoin(); }

// The getter and setter share a heap counter that lives as long as the tween holds them. Going
// from 100 to 250, the label runs through the values between while _currentCoin stays 100 until
// the delayed call settles it.
void CurrencyElement::UpdateCoin() {
    Engine::Ref<CurrencyElement> self(this);
    auto counter = std::make_shared<int>(_currentCoin);
    Engine::Ref<Engine::Text> text = _currencyText;
    auto tween = Engine::Tween::To([counter] { return *counter; },
                                   [counter, text](const int& v) {
                                       *counter = v;
                                       if (text) text->SetText(KiloFormatter::KiloFormat(v));
                                   },
                                   PlayerData::CurrencyAmount(), 1.0f);
    if (text) tween->SetTarget(text.Get());
    // The count starts from the settled value; it settles on whatever the balance is 1 s later.
    CoroutineController::DoAfterGivenTime(
        1.0f,
        [self] {
            if (self) self->_currentCoin = PlayerData::CurrencyAmount();
        },
        std::nullopt, false, true);
}

void CurrencyElement::ShakeElement() {
    Engine::Transform* container = _coinContainer.Get();
    if (!container) return;
    Engine::Tween::Kill(container, true);
    // Clears any tilt left by an interrupted shake before the next one starts.
    container->SetLocalRotation(Engine::Quaternion(1, 0, 0, 0));
    Engine::Ref<Engine::Transform> ref(container);
    // Each of the three loops turns from +5 to -5 degrees in 0.1 s and then jumps back to +5. The
    // last one ends tilted at -5 after 0.3 s, hence the reset on completion.
    Engine::Tweens::DOLocalRotate(container, {0, 0, -5}, 0.1f)
        ->From({0, 0, 5})
        ->SetLoops(3, Engine::LoopType::Restart)
        ->OnComplete([ref] {
            if (ref) ref->SetLocalRotation(Engine::Quaternion(1, 0, 0, 0));
        });
}

void CurrencyElement::TweenLeftCoinView() { Slide(CoinBarPos::CoinBarLeft, -300, _tweenLeftParent); }

void CurrencyElement::TweenRightCoinView() { Slide(CoinBarPos::CoinBarRight, 300, _tweenRightParent); }

// Asking for the side already taken does nothing, so repeated calls cannot add up offsets. The
// target is relative to the current local x: from 0, a left slide aims at -300.
void CurrencyElement::Slide(CoinBarPos side, float dx, Engine::Ref<Engine::Transform> marker) {
    if (_coinBarPos == side) return;
    _coinBarPos = side;
    Engine::Transform* container = _coinContainer.Get();
    if (!container) return;
    Engine::Ref<Engine::Transform> ref(container);
    Engine::Tweens::DOLocalMoveX(container, container->localPosition().x + dx, 0.75f, true)
        ->SetEase(side == CoinBarPos::CoinBarLeft ? Engine::Ease::OutBack : Engine::Ease::InBack)
        ->OnComplete([ref, marker] {
            // The relative move only approximates the resting place; 0.1 s after it ends, the
            // container takes the marker's world position. If either object is gone, it stays
            // where the slide left it.
            CoroutineController::DoAfterGivenTime(
                0.1f,
                [ref, marker] {
                    if (ref && marker) ref->SetPosition(marker->position());
                },
                std::nullopt, false, true);
        });
}

const Engine::FieldTable<CurrencyElement>& CurrencyElement::Fields() {
    static const auto table = Engine::FieldTable<CurrencyElement>()
                                  .Ref("_currencyText", &CurrencyElement::_currencyText)
                                  .Ref("_coinContainer", &CurrencyElement::_coinContainer)
                                  .Ref("_tweenLeftParent", &CurrencyElement::_tweenLeftParent)
                                  .Ref("_tweenRightParent", &CurrencyElement::_tweenRightParent);
    return table;
}

} // namespace Game::Scripts::Views
