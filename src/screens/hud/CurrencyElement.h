#pragma once
// The coin bar: shows the player's balance, counts to every new balance over 1 s, shakes when the
// game reports that the player cannot afford something, and can slide 300 units to either side.
//
// Scene fields: "_currencyText" (Text), "_coinContainer" (the object that shakes and slides),
// "_tweenLeftParent", "_tweenRightParent" (marker objects the bar is pinned to after a slide).
#include <cstdint>
#include <memory>

#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/ui/Text.h"

namespace Kelmora::Plugins::KelStats::Models { class BaseStat; }

namespace Game::Scripts::Views {

enum class CoinBarPos : int32_t { None = 0, CoinBarLeft = 1, CoinBarRight = 2 };

class CurrencyElement : public Engine::Component {
public:
    // Counts the shown balance from the last settled value to the current balance.
    void UpdateCoin();
    // Three quick wiggles of the container.
    void ShakeElement();
    void TweenLeftCoinView();
    void TweenRightCoinView();
    void OnCoinChanged();

    CoinBarPos coinBarPos() const { return _coinBarPos; }
    int32_t currentCoin() const { return _currentCoin; }

    void Start() override;
    void OnDestroy() override;
    static const Engine::FieldTable<CurrencyElement>& Fields();

    Engine::Ref<Engine::Text> _currencyText;
    Engine::Ref<Engine::Transform> _coinContainer;
    Engine::Ref<Engine::Transform> _tweenLeftParent;
    Engine::Ref<Engine::Transform> _tweenRightParent;

private:
    void Slide(CoinBarPos side, float dx, Engine::Ref<Engine::Transform> marker);

    CoinBarPos _coinBarPos = CoinBarPos::None;
    int32_t _currentCoin = 0;
    std::weak_ptr<Kelmora::Plugins::KelStats::Models::BaseStat> _stat;
    Engine::EventToken _coinToken = 0;
    Engine::EventToken _shakeToken = 0;
};

} // namespace Game::Scripts::Views
