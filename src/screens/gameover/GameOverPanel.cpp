/*
 * Runs one end-of-level screen from opening to payout. Open does the one-time set-up, fills in the
 * result and drops the top band; when that lands, the elements held at scale zero grow and the
 * buttons unlock. A claim, a reject or a watched video then counts the shown amount down and sends
 * the coins, whose first landing credits the balance and whose last one leads to OnCompleted.
 * Closing puts the scales and the band back, so the next opening can play the same entrance.
 * Callbacks that reach the panel hold it through Engine::Ref and test it first.
 */
#include "screens/gameover/GameOverPanel.h"

#include "game/PlayerData.h"
#include "platform/app/Random.h"
#include "platform/core/GameObject.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/Button.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "scheduling/CoroutineController.h"
#include "screens/KiloFormatter.h"
#include "screens/gameover/GameOverAutoplay.h"
#include "screens/gameover/GameOverKeys.h"
#include "screens/gameover/RewardedVideoService.h"
#include "screens/gameover/UiWidgetBindings.h"
#include "screens/leaderboard/GeneratedPicture.h"
#include "screens/leaderboard/LeaderboardTableElement.h"
#include "screens/rewards/MovingCoinAnimator.h"

namespace Game::Scripts::Views {

namespace {

using Game::Scripts::Helpers::KiloFormatter;
using Game::Scripts::Models::GameOverPanelParams;
using Game::Scripts::Models::PlayerData;

void SetScale(Engine::Transform* t, float s) {
    if (t) t->SetLocalScale({s, s, s});
}
// Scene references may be left unset, so a null component is passed over.
void SetActive(Engine::Component* c, bool on) {
    if (c) c->gameObject()->SetActive(on);
}

// Anchored Y of a rect, as a tween value.
Engine::TweenerPtr<float> DOAnchorPosY(Engine::RectTransform* rt, float to, float duration) {
    // Reads x afresh at each step, so only y is driven by the tween.
    return Engine::Tween::To([rt] { return rt->anchoredPosition().y; },
                             [rt](float y) { rt->SetAnchoredPosition({rt->anchoredPosition().x, y}); }, to, duration)
        ->SetTarget(rt->transform());
}
} // namespace

void GameOverPanel::Open(std::shared_ptr<ZaltroNavigation::Models::PanelParams> panelParams) {
    // The cast also yields null for a null pointer, so both missing and foreign params end here,
    // before any state has changed.
    auto params = std::dynamic_pointer_cast<GameOverPanelParams>(panelParams);
    if (!params) {
        _log.Debug("Panel params required for opening the GameOverPanel.");
        return;
    }
    _params = params;
    // -1 means that no amount was given. The drawn amount is a multiple of ten, from 1000 upwards,
    // and is written into the caller's shared params object, so reopening with the same object
    // keeps it.
    if (_params->EarnedCoin == -1) _params->EarnedCoin = Engine::Random::Range(100, 200) * 10;
    // The set-up has to come before PerOpeningUpdate: it picks the claim button and the amount
    // text of the layout and fills the shrink list, all of which the per-opening steps use.
    if (_isFirstOpen) {
        _isFirstOpen = false;
        FirstOpenSetUp();
    }
    PerOpeningUpdate();
    // Arms OnClosed for this opening. The flag starts as true, so a closing reported before the
    // first opening resets nothing.
    _closeHandled = false;
    PanelView::Open(std::move(panelParams));
}

void GameOverPanel::AddToShrinkList(Engine::Transform* t) {
    // Nulls are dropped here, so code that walks the list can use its entries unchecked.
    if (!t) return;
    SetScale(t, 0);
    _shrinkedElements.push_back(t);
}

// Must run once per panel: a second run would subscribe the click handlers again and put every
// element into the shrink list twice.
void GameOverPanel::FirstOpenSetUp() {
    ++_setUpCount;
    if (GameOverAutoplay::RequestedOnCommandLine() && !GetComponent<GameOverAutoplay>())
        gameObject()->AddComponent<GameOverAutoplay>();
    if (!GetComponent<GameOverKeys>()) gameObject()->AddComponent<GameOverKeys>(); // Enter taps its button
    // Claim button of the chosen layout.
    _claimButton = _adsAvailable ? _uiGroupWithAd.ClaimButton : _uiGroupWithNoAd.ClaimButton;
    if (_claimButton) {
        // With adverts the tap only asks for the video; the payout waits for OnAdResulted. The
        // plain claim pays at once.
        if (_adsAvailable) _claimButton->onClick.Subscribe(this, &GameOverPanel::RequestRewardedVideo);
        else _claimButton->onClick.Subscribe(this, &GameOverPanel::OnClaimButtonClicked);
        AddToShrinkList(_claimButton->transform());
    }
    // The way out without the video shows up later than the rest, on the first opening only.
    if (_rejectButton) {
        _rejectButton->gameObject()->SetActive(_adsAvailable);
        if (_adsAvailable) {
            _rejectButton->onClick.Subscribe(this, &GameOverPanel::OnRejectButtonClicked);
            Engine::Transform* t = _rejectButton->transform();
            // Scaled directly and kept out of the shrink list, so OnClosed does not set it back to
            // zero for later openings.
            SetScale(t, 0);
            Engine::Tweens::DOScale(t, 1.f, 0.25f)->SetDelay(2.f);
        }
    }
    if (_adsAvailable) {
        if (_uiGroupWithAd.MultiplierArea) AddToShrinkList(_uiGroupWithAd.MultiplierArea->transform());
        if (_uiGroupWithAd.EarnedAmountArea) AddToShrinkList(_uiGroupWithAd.EarnedAmountArea->transform());
        if (_uiGroupWithAd.GroupMainObject) _uiGroupWithAd.GroupMainObject->SetActive(true);
    } else {
        if (_uiGroupWithNoAd.EarnedAmountArea) AddToShrinkList(_uiGroupWithNoAd.EarnedAmountArea->transform());
        if (_uiGroupWithNoAd.GroupMainObject) _uiGroupWithNoAd.GroupMainObject->SetActive(true);
    }
    if (_currencyElement) AddToShrinkList(_currencyElement->transform());
    _earnedAmountText = _adsAvailable ? _uiGroupWithAd.EarnedAmountText : _uiGroupWithNoAd.EarnedAmountText;
    if (_adsAvailable)
        for (auto& f : _multiplierFields)
            if (f.FieldText) f.FieldText->SetText("x" + std::to_string(f.MultiplierValue));
    if (_levelCompleteMessage) AddToShrinkList(_levelCompleteMessage->transform());

    // The table takes the place of the face only when the flag is on and the element is set;
    // otherwise the face area is used. The table stays out of the shrink list, as it has its own
    // update animation.
    if (_isLeaderboardActive && _leaderboardTableElement) {
        if (auto* rt = _leaderboardTableElement->GetComponent<Engine::RectTransform>())
            rt->SetAnchoredPosition(_adsAvailable ? Engine::Vector2(0, 165) : Engine::Vector2(0, 50));
        _leaderboardTableElement->gameObject()->SetActive(true);
        _leaderboardTableElement->Initialize();
    } else if (_emojiArea) {
        _emojiArea->SetAnchoredPosition(_adsAvailable ? Engine::Vector2(0, 150) : Engine::Vector2(0, 50));
        _emojiArea->gameObject()->SetActive(true);
        AddToShrinkList(_emojiArea->transform());
    }
}

void GameOverPanel::PerOpeningUpdate() {
    // Locked until the elements have grown, see OnTopAreaLanded.
    TogglePlayerInteraction(false);
    if (_earnedAmountText) _earnedAmountText->SetText("+" + std::to_string(_params->EarnedCoin));
    // Starts from the plain amount, so a multiplied result of the previous opening does not carry
    // over.
    SetResultEarnedAmount(_params->EarnedCoin);
    if (_levelCompleteMessage)
        _levelCompleteMessage->SetText(_params->IsSuccess
                                           ? "LEVEL " + std::to_string(PlayerData::PlayerLevel()) + "\nCOMPLETED!"
                                           : std::string("TRY\nAGAIN"));
    // Has to follow the lock above, which stops the gauge. The gauge thus swings during the
    // entrance while the buttons are still locked.
    if (_adsAvailable) ToggleGaugeMovement(true);
    if (_isLeaderboardActive && _leaderboardTableElement) _leaderboardTableElement->UpdateLeaderboard();
    else UpdateFace();

    // Shown again after the previous payout hid them.
    if (_adsAvailable) SetActive(_uiGroupWithAd.MultiplierArea, true);
    SetActive(_claimButton, true);
    if (_adsAvailable) SetActive(_rejectButton, true);

    if (_topArea) {
        DOAnchorPosY(_topArea, 0.f, TopPanelDropTime)
            ->SetEase(Engine::Ease::InExpo)
            ->OnComplete([self = Engine::Ref<GameOverPanel>(this)] {
                if (self) self->OnTopAreaLanded();
            });
    } else {
        // Without a top band there is no drop to wait for, so the next stage starts at once, still
        // inside Open.
        OnTopAreaLanded();
    }
}

void GameOverPanel::UpdateFace() {
    const bool win = _params->IsSuccess;
    if (_emojiBackground) {
        _emojiBackground->SetActive(win);
        // The turn loops for ever, so the one from an earlier opening is killed first; a second
        // win would otherwise stack another turn on the same transform.
        Engine::Tweens::Kill(_emojiBackground->transform());
        if (win) {
            _emojiBackground->transform()->SetLocalRotation(Engine::Quaternion(1, 0, 0, 0));
            Engine::Tweens::DOLocalRotate(_emojiBackground->transform(), {0, 0, 360}, 5.75f,
                                          Engine::RotateMode::FastBeyond360)
                ->SetEase(Engine::Ease::Linear)
                ->SetLoops(-1, Engine::LoopType::Restart);
        }
    }
    if (_emojiImage) _emojiImage->SetSprite(win ? _victoryEmoji : _defeatEmoji);
}

void GameOverPanel::OnTopAreaLanded() {
    if (_isLeaderboardActive && _leaderboardTableElement) _leaderboardTableElement->PlayUpdateAnimation();
    Engine::Ref<GameOverPanel> self(this);
    // The unlock hangs on these tweens, so the list must hold at least one element. It runs once
    // for each element; in the advertising layout each run starts the gauge again from its start
    // position.
    for (Engine::Transform* t : _shrinkedElements)
        Engine::Tweens::DOScale(t, 1.f, ShrinkElementsExpansionTime)
            ->SetEase(Engine::Ease::OutExpo)
            ->OnComplete([self] {
                if (self) self->TogglePlayerInteraction(true);
            });
}

// Keeps the number and its label in step. The label is only the formatted form; payouts use the
// stored number.
void GameOverPanel::SetResultEarnedAmount(int32_t value) {
    _resultEarnedAmount = value;
    if (_multipliedAmountText) _multipliedAmountText->SetText(KiloFormatter::KiloFormat(value));
}

void GameOverPanel::TogglePlayerInteraction(bool canPlayerInteract) {
    // The gauge follows the lock: locking freezes it and with it the result, while unlocking
    // restarts it, but only in the advertising layout.
    ToggleGaugeMovement(canPlayerInteract && _adsAvailable);
    if (_claimButton) _claimButton->SetInteractable(canPlayerInteract);
    if (_rejectButton) _rejectButton->SetInteractable(canPlayerInteract);
}

void GameOverPanel::ToggleGaugeMovement(bool isEnabled) {
    Engine::RectTransform* gauge = _uiGroupWithAd.MultiplierGauge;
    if (!gauge) return;
    // Killing comes first even when switching on, so repeated calls leave a single gauge tween.
    Engine::Tweens::Kill(gauge->transform()); // stops where it is
    if (!isEnabled) return;
    const Engine::Vector2 start =
        _uiGroupWithAd.MultiplierGaugeStartPos ? _uiGroupWithAd.MultiplierGaugeStartPos->anchoredPosition() : gauge->anchoredPosition();
    // Without an end marker the end equals the start: the gauge stands still.
    const Engine::Vector2 end =
        _uiGroupWithAd.MultiplierGaugeEndPos ? _uiGroupWithAd.MultiplierGaugeEndPos->anchoredPosition() : start;
    // A restart begins at the start marker, not where the gauge last stopped.
    gauge->SetAnchoredPosition(start);
    Engine::Ref<GameOverPanel> self(this);
    // One sweep takes 0.6 s and Yoyo plays it backwards, so a round trip takes 1.2 s. The
    // multiplier is picked again on each tween update.
    Engine::Tween::To([gauge] { return gauge->anchoredPosition(); },
                      [gauge](Engine::Vector2 p) { gauge->SetAnchoredPosition(p); }, end, 0.6f)
        ->SetTarget(gauge->transform())
        ->SetSnapping(true)
        ->SetEase(Engine::Ease::Linear)
        ->SetLoops(-1, Engine::LoopType::Yoyo)
        ->SetUpdate(true)
        ->OnUpdate([self] {
            if (self) self->PickMultiplier();
        });
}

// Picks the first field whose x lies beyond the gauge, so the list must run from low x to high.
// With fields at 100, 200 and 300 worth 2, 3 and 5, a gauge at 150 passes over the first and stops
// at 200: factor 3, and 1500 coins become 4500. The comparison is strict, so a gauge at exactly
// 200 gives 5.
void GameOverPanel::PickMultiplier() {
    if (_multiplierFields.empty() || !_uiGroupWithAd.MultiplierGauge) return;
    const float gaugeX = _uiGroupWithAd.MultiplierGauge->transform()->position().x;
    // The fallback when no field lies beyond the gauge: at 350 in the example above, the last
    // factor, 5, stays.
    int32_t factor = _multiplierFields.back().MultiplierValue;
    for (auto& f : _multiplierFields)
        if (f.Field && f.Field->transform()->position().x > gaugeX) {
            factor = f.MultiplierValue;
            break;
        }
    SetResultEarnedAmount(factor * _params->EarnedCoin);
}

void GameOverPanel::OnClaimButtonClicked() {
    // Locks before paying, so a second tap cannot start another payout.
    TogglePlayerInteraction(false);
    PlayScoreAnimation(ResultEarnedAmount(), 0, _earnedAmountText, "", nullptr);
    PayOut(nullptr);
}

void GameOverPanel::OnRejectButtonClicked() {
    // The lock must come before the amount is set: it stops the gauge, whose next update would
    // otherwise write a multiplied amount over the plain one. With 1500 earned and 4500 showing,
    // 1500 is paid.
    TogglePlayerInteraction(false);
    SetResultEarnedAmount(_params->EarnedCoin); // the multiplier is dropped
    PlayScoreAnimation(ResultEarnedAmount(), 0, _earnedAmountText, "", nullptr);
    PayOut(nullptr);
}

void GameOverPanel::RequestRewardedVideo() {
    // The gauge stops, so the amount the player saw is the amount the video pays.
    TogglePlayerInteraction(false);
    Engine::Ref<GameOverPanel> self(this);
    // If the panel is gone when the answer arrives, the answer is dropped and nothing is paid.
    Game::Scripts::Controllers::RewardedVideos::Service().ShowRewardedVideo([self](bool watched) {
        if (self) self->OnAdResulted(watched);
    });
}

void GameOverPanel::OnAdResulted(bool isRewardedWatched) {
    if (!isRewardedWatched) {
        // No reward: the player may try again or take the plain amount.
        TogglePlayerInteraction(true);
        return;
    }
    // The gauge has stood still since the request, so this is still the multiplied amount.
    PlayScoreAnimation(ResultEarnedAmount(), 0, _earnedAmountText, "", nullptr);
    PayOut(nullptr);
}

// Hides what could be tapped again; PerOpeningUpdate shows it for the next opening. The extra
// action runs after the last coin, just ahead of OnCompleted.
void GameOverPanel::PayOut(Action extraAction) {
    SetActive(_uiGroupWithAd.MultiplierArea, false);
    SetActive(_claimButton, false);
    SetActive(_rejectButton, false);
    PlayMovingCoinAnimation(ResultEarnedAmount(), nullptr, std::move(extraAction));
}

void GameOverPanel::PlayMovingCoinAnimation(int coin, Action onFirstCoinCollected, Action onLastCoinCollected) {
    // The credit and OnCompleted both hang on the animator's callbacks, so a scene that pays out
    // needs MovingCoin set.
    if (!_movingCoin) return;
    Engine::Ref<GameOverPanel> self(this);
    _movingCoin->Move(
        [self, coin, onFirstCoinCollected] {
            // The credit does not depend on the panel: the amount was captured by value, and only
            // the log line needs the panel to be alive. A balance of 500 and a payout of 4500 give
            // 5000.
            PlayerData::SetCurrencyAmount(PlayerData::CurrencyAmount() + coin);
            if (self)
                self->_log.Debug("Credited " + std::to_string(coin) + ", balance " +
                                 std::to_string(PlayerData::CurrencyAmount()));
            if (onFirstCoinCollected) onFirstCoinCollected();
        },
        [self, onLastCoinCollected] {
            ZaltroCoroutine::CoroutineController::DoAfterGivenTime(
                1.f,
                [self, onLastCoinCollected] {
                    // Runs before the panel is tested, so the caller's action is kept even if the
                    // panel is gone.
                    if (onLastCoinCollected) onLastCoinCollected();
                    if (!self) return;
                    // The local copy keeps the params, and the function being called, alive even
                    // if OnCompleted reopens the panel with other params.
                    if (auto params = self->_params; params && params->OnCompleted) params->OnCompleted();
                },
                std::nullopt, false, /*ignoreTimeScale=*/false);
        });
}

void GameOverPanel::PlayScoreAnimation(int startValue, int endValue, Engine::Text* textToUpdate,
                                       const std::string& prefix, Action onScoreAnimationCompleted) {
    // The running value is shared by the getter and the setter, which outlive this call.
    auto value = std::make_shared<int>(startValue);
    auto tween = Engine::Tween::To([value] { return *value; },
                                   [value, textToUpdate, prefix](int v) {
                                       // Compared before the value is stored, so listeners hear
                                       // only real changes: a step that yields 1200 twice raises
                                       // it once. The start value itself is not raised.
                                       if (v != *value && RewardCounted.HasSubscribers()) RewardCounted.Raise(v);
                                       *value = v;
                                       if (textToUpdate) textToUpdate->SetText(prefix + KiloFormatter::KiloFormat(v));
                                   },
                                   endValue, 1.f)
                     ->SetEase(Engine::Ease::OutCubic)
                     ->SetUpdate(true)
                     ->OnComplete([onScoreAnimationCompleted] {
                         if (onScoreAnimationCompleted) onScoreAnimationCompleted();
                     });
    if (textToUpdate) tween->SetTarget(textToUpdate->gameObject());
}

void GameOverPanel::Close() {
    ContentBase::Close();
    OnClosed();
}

void GameOverPanel::OnClosed() {
    if (_closeHandled) return;
    // Set before the base call, so a closing reported again from inside it returns at the check
    // above.
    _closeHandled = true;
    PanelView::OnClosed();
    if (_isLeaderboardActive && _leaderboardTableElement) _leaderboardTableElement->Reset();
    // AddToShrinkList zeroes the scales on the first opening only; later openings rely on this
    // reset to have something to grow.
    for (Engine::Transform* t : _shrinkedElements) SetScale(t, 0);
    // Parks the band 225 units from its landed place at y 0, ready for the next drop.
    if (_topArea) _topArea->SetAnchoredPosition({0, 225});
}

// The quoted names are the keys looked up in the scene data, so renaming one means changing the
// data too. The table is built on the first call and shared from then on.
const Engine::FieldTable<GameOverPanel::MultiplierField>& GameOverPanel::MultiplierField::Fields() {
    using M = MultiplierField;
    static const auto table = Engine::FieldTable<M>()
                                  .Value("MultiplierValue", &M::MultiplierValue)
                                  .Ref("Field", &M::Field)
                                  .Ref("FieldText", &M::FieldText);
    return table;
}

const Engine::FieldTable<GameOverPanel::AdGroup>& GameOverPanel::AdGroup::Fields() {
    using G = AdGroup;
    static const auto table = Engine::FieldTable<G>()
                                  .Ref("MultiplierArea", &G::MultiplierArea)
                                  .Ref("EarnedAmountArea", &G::EarnedAmountArea)
                                  .Ref("GroupMainObject", &G::GroupMainObject)
                                  .Ref("EarnedAmountText", &G::EarnedAmountText)
                                  .Ref("ClaimButton", &G::ClaimButton)
                                  .Ref("MultiplierGauge", &G::MultiplierGauge)
                                  .Ref("MultiplierGaugeStartPos", &G::MultiplierGaugeStartPos)
                                  .Ref("MultiplierGaugeEndPos", &G::MultiplierGaugeEndPos);
    return table;
}

const Engine::FieldTable<GameOverPanel::NonAdGroup>& GameOverPanel::NonAdGroup::Fields() {
    using G = NonAdGroup;
    static const auto table = Engine::FieldTable<G>()
                                  .Ref("EarnedAmountArea", &G::EarnedAmountArea)
                                  .Ref("GroupMainObject", &G::GroupMainObject)
                                  .Ref("ClaimButton", &G::ClaimButton)
                                  .Ref("EarnedAmountText", &G::EarnedAmountText);
    return table;
}

// The chosen claim button and amount text have no entry of their own: FirstOpenSetUp takes them
// from one of the two groups according to AdsAvailable. The emoji sprites are built from their
// JSON value by a converter, unlike the plain references.
const Engine::FieldTable<GameOverPanel>& GameOverPanel::Fields() {
    using Game::Scripts::Helpers::GeneratedPicture;
    using P = GameOverPanel;
    static const auto table =
        Engine::FieldTable<P>()
            .Convert("VictoryEmoji", [](P& p, const Engine::Json& v, Engine::TemplateContext&) { p._victoryEmoji = GeneratedPicture::FromJson(v); })
            .Convert("DefeatEmoji", [](P& p, const Engine::Json& v, Engine::TemplateContext&) { p._defeatEmoji = GeneratedPicture::FromJson(v); })
            .List("MultiplierFields", &P::_multiplierFields)
            .Ref("TopArea", &P::_topArea)
            .Ref("CurrencyElement", &P::_currencyElement)
            .Ref("EmojiArea", &P::_emojiArea)
            .Ref("LevelCompleteMessage", &P::_levelCompleteMessage)
            .Ref("EmojiBackground", &P::_emojiBackground)
            .Ref("EmojiImage", &P::_emojiImage)
            .Ref("MovingCoin", &P::_movingCoin)
            .Ref("RejectButton", &P::_rejectButton)
            .Ref("MultipliedAmountText", &P::_multipliedAmountText)
            .Object("UiGroupWithAd", &P::_uiGroupWithAd)
            .Object("UiGroupWithNoAd", &P::_uiGroupWithNoAd)
            .Ref("LeaderboardTableElement", &P::_leaderboardTableElement)
            .Value("IsLeaderboardActive", &P::_isLeaderboardActive)
            .Value("AdsAvailable", &P::_adsAvailable);
    return table;
}

} // namespace Game::Scripts::Views
