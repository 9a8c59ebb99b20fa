#pragma once
// The end-of-level panel. It drops its top band in, expands its elements, shows the result, the
// coins earned and either a face or the league table, and on the claim flies coins into the coin
// bar: the balance is credited when the first coin lands and OnCompleted runs 1 s (game time) after
// the last one. Two layouts, chosen in the scene: a plain claim button, or a multiplier gauge with a
// rewarded-video claim and a reject button that collects the plain amount.
#include <memory>
#include <string>
#include <vector>

#include "game/GameOverPanelParams.h"
#include "navigation/PanelView.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/tween/Tween.h"
#include "util/RuntimeReset.h"
#include "util/ZalLog.h"

namespace Engine {
class Button;
class Image;
class RectTransform;
class Text;
struct Sprite;
} // namespace Engine

namespace CpiTemplate::ZaltroFakeLeaderboard::UI { class LeaderboardTableElement; }

namespace Game::Scripts::Views {

class MovingCoinAnimator;

// Marks the rewarded-video button of a layout in the scene; no behaviour.
class RewardedButtonBehaviour : public Engine::Component {};

class GameOverPanel : public ZaltroNavigation::PanelView {
public:
    using Action = std::function<void()>;

    static constexpr float TopPanelDropTime = 0.35f;
    // Raised with every new amount the reward count shows as it runs.
    static inline ZaltroUtils::StaticEvent<int> RewardCounted;
    static constexpr float ShrinkElementsExpansionTime = 0.2f;

    struct MultiplierField {
        Engine::RectTransform* Field = nullptr;
        Engine::Text* FieldText = nullptr;
        int32_t MultiplierValue = 1;
        static const Engine::FieldTable<MultiplierField>& Fields();
    };
    struct AdGroup {
        Engine::RectTransform* MultiplierArea = nullptr;
        Engine::RectTransform* EarnedAmountArea = nullptr;
        Engine::GameObject* GroupMainObject = nullptr;
        Engine::Text* EarnedAmountText = nullptr;
        Engine::Button* ClaimButton = nullptr;
        Engine::RectTransform* MultiplierGauge = nullptr;
        Engine::RectTransform* MultiplierGaugeStartPos = nullptr;
        Engine::RectTransform* MultiplierGaugeEndPos = nullptr;
        static const Engine::FieldTable<AdGroup>& Fields();
    };
    struct NonAdGroup {
        Engine::RectTransform* EarnedAmountArea = nullptr;
        Engine::GameObject* GroupMainObject = nullptr;
        Engine::Button* ClaimButton = nullptr;
        Engine::Text* EarnedAmountText = nullptr;
        static const Engine::FieldTable<NonAdGroup>& Fields();
    };

    // Needs GameOverPanelParams; anything else is logged and the panel stays closed.
    void Open(std::shared_ptr<ZaltroNavigation::Models::PanelParams> panelParams) override;
    void Close() override;
    // Resets the panel for its next opening (runs once per closing).
    void OnClosed() override;

    int32_t ResultEarnedAmount() const { return _resultEarnedAmount; }
    void SetResultEarnedAmount(int32_t value);
    void UpdateEarnedAmount(int32_t earnedAmount) { SetResultEarnedAmount(earnedAmount); }

    CpiTemplate::ZaltroFakeLeaderboard::UI::LeaderboardTableElement* LeaderboardTableElement() const {
        return _leaderboardTableElement;
    }

    void TogglePlayerInteraction(bool canPlayerInteract);
    void ToggleGaugeMovement(bool isEnabled);
    void PlayMovingCoinAnimation(int coin, Action onFirstCoinCollected, Action onLastCoinCollected);
    void PlayScoreAnimation(int startValue, int endValue, Engine::Text* textToUpdate, const std::string& prefix,
                            Action onScoreAnimationCompleted);

    void OnClaimButtonClicked();
    void RequestRewardedVideo();
    void OnRejectButtonClicked();
    void OnAdResulted(bool isRewardedWatched);

    // --- read access for screens and tests ---
    bool AdsAvailable() const { return _adsAvailable; }
    bool IsLeaderboardActive() const { return _isLeaderboardActive; }
    Engine::Button* ClaimButton() const { return _claimButton; }
    Engine::Button* RejectButton() const { return _rejectButton; }
    Engine::Text* EarnedAmountText() const { return _earnedAmountText; }
    Engine::Text* MultipliedAmountText() const { return _multipliedAmountText; }
    Engine::Text* LevelCompleteMessage() const { return _levelCompleteMessage; }
    Engine::Image* EmojiImage() const { return _emojiImage; }
    Engine::GameObject* EmojiBackground() const { return _emojiBackground; }
    Engine::RectTransform* EmojiArea() const { return _emojiArea; }
    Engine::RectTransform* TopArea() const { return _topArea; }
    const std::vector<Engine::Transform*>& ShrinkedElements() const { return _shrinkedElements; }
    const std::vector<MultiplierField>& MultiplierFields() const { return _multiplierFields; }
    const AdGroup& UiGroupWithAd() const { return _uiGroupWithAd; }
    const NonAdGroup& UiGroupWithNoAd() const { return _uiGroupWithNoAd; }
    const std::shared_ptr<Engine::Sprite>& VictoryEmoji() const { return _victoryEmoji; }
    const std::shared_ptr<Engine::Sprite>& DefeatEmoji() const { return _defeatEmoji; }
    MovingCoinAnimator* MovingCoin() const { return _movingCoin; }
    const std::shared_ptr<Game::Scripts::Models::GameOverPanelParams>& CurrentParams() const { return _params; }
    // How many times the one-time set-up has run (at most once per panel object).
    int SetUpCount() const { return _setUpCount; }

    // Scene data: see assets/ui/GameOverPanel.json for every field.
    static const Engine::FieldTable<GameOverPanel>& Fields();

    ZaltroLog::ZalLog _log{"GameOverPanel", ZaltroLog::DebugLevels::Debug};

private:
    void FirstOpenSetUp();
    void PerOpeningUpdate();
    void AddToShrinkList(Engine::Transform* t);
    void PayOut(Action extraAction);
    void UpdateFace();
    void OnTopAreaLanded();
    void PickMultiplier();

    std::shared_ptr<Engine::Sprite> _victoryEmoji, _defeatEmoji;
    std::vector<MultiplierField> _multiplierFields;
    Engine::RectTransform* _topArea = nullptr;
    Engine::RectTransform* _currencyElement = nullptr;
    Engine::RectTransform* _emojiArea = nullptr;
    Engine::Text* _levelCompleteMessage = nullptr;
    Engine::GameObject* _emojiBackground = nullptr;
    Engine::Image* _emojiImage = nullptr;
    MovingCoinAnimator* _movingCoin = nullptr;
    Engine::Button* _rejectButton = nullptr;
    Engine::Text* _multipliedAmountText = nullptr;
    AdGroup _uiGroupWithAd;
    NonAdGroup _uiGroupWithNoAd;
    CpiTemplate::ZaltroFakeLeaderboard::UI::LeaderboardTableElement* _leaderboardTableElement = nullptr;
    bool _isLeaderboardActive = false;
    bool _adsAvailable = false;
    std::vector<Engine::Transform*> _shrinkedElements;
    std::shared_ptr<Game::Scripts::Models::GameOverPanelParams> _params;
    Engine::Text* _earnedAmountText = nullptr;
    Engine::Button* _claimButton = nullptr;
    bool _isFirstOpen = true;
    int32_t _resultEarnedAmount = 0;

    int _setUpCount = 0;
    // The manager and Close both report the closing; the reset runs once per opening.
    bool _closeHandled = true;
};

} // namespace Game::Scripts::Views
