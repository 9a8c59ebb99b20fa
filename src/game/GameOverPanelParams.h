#pragma once
// Parameters of the end-of-level panel: the result, the coins earned and the call back into the
// game flow once the panel has paid out. The content type is always "GameOverPanel".
#include <cstdint>
#include <functional>
#include <memory>

#include "game/GameContentTypes.h"
#include "navigation/Models/ContentParams.h"

namespace Game::Scripts::Models {

class GameOverPanelParams : public ZaltroNavigation::Models::PanelParams {
public:
    GameOverPanelParams(bool isSuccess, int32_t earnedCoin, std::function<void()> onCompleted)
        : PanelParams(GameContentTypes::GameOverPanel), IsSuccess(isSuccess), EarnedCoin(earnedCoin),
          OnCompleted(std::move(onCompleted)) {}

    std::shared_ptr<ZaltroNavigation::Models::PanelParams> CreateShallowCopy() const override {
        return std::make_shared<GameOverPanelParams>(*this);
    }

    bool IsSuccess = false;
    // -1: the panel draws the amount itself.
    int32_t EarnedCoin = 0;
    // Called when the panel has finished paying out; may be empty.
    std::function<void()> OnCompleted;
};

} // namespace Game::Scripts::Models
