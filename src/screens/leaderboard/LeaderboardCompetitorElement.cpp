/*
 * Fills, hides and moves one table row. SetData stores the rank in Position and draws it through
 * ShowAs, while ShowRankInPassing draws another number and leaves Position alone, so that
 * RefreshRank can bring the stored one back. StartMoving only sets up speed, bounds and clock;
 * Update then does the travelling, frame by frame. SetIsPlayer has to run before SetOuterFrame and
 * UpdatePosition, since both branch on IsPlayer.
 */
#include "screens/leaderboard/LeaderboardCompetitorElement.h"

#include "platform/core/GameObject.h"
#include "platform/time/Time.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "screens/leaderboard/GeneratedPicture.h"

namespace CpiTemplate::ZaltroFakeLeaderboard::UI {

void LeaderboardCompetitorElement::Awake() {
    _selfRectTransform = Engine::EnsureRectTransform(this);
    // Update stays idle until the transform above is set, so this is the place before any
    // scrolling, the one Reset returns to.
    _initialAnchorPosition = _selfRectTransform->anchoredPosition();
}

void LeaderboardCompetitorElement::ShowRank(int rank) {
    if (_playerPositionText) _playerPositionText->SetText("#" + std::to_string(rank));
}

void LeaderboardCompetitorElement::SetData(const std::string& competitorName, int competitorPosition,
                                           std::shared_ptr<Engine::Sprite> competitorFlag) {
    Position = competitorPosition;
    if (_playerNameText) _playerNameText->SetText(competitorName);
    if (_countryFlag) _countryFlag->SetSprite(std::move(competitorFlag));
    // A row can stand for a rank outside the league (above place 1 after a wrap, below the last
    // place when the player enters a league); it has nobody to show.
    RefreshRank();
}

void LeaderboardCompetitorElement::RefreshRank() { ShowAs(Position); }

void LeaderboardCompetitorElement::ShowRankInPassing(int rank) { ShowAs(rank); }

void LeaderboardCompetitorElement::ShowAs(int rank) {
    // In a league of 50, ranks 1 to 50 show while 0 and 51 do not. Size 0 lifts only the lower
    // limit, so rank 0 stays hidden.
    const bool shown = rank >= 1 && (_leagueSize <= 0 || rank <= _leagueSize);
    for (Engine::Graphic* g : std::initializer_list<Engine::Graphic*>{_playerNameText, _countryFlag, _playerPositionText, _background})
        if (g) g->SetEnabled(shown);
    ShowRank(rank);
}

void LeaderboardCompetitorElement::UpdatePosition(int newPosition, float duration) {
    if (!IsPlayer) {
        Position = newPosition;
        return;
    }
    if (_rankTween) _rankTween->Kill();
    // Each step is written back to Position, from which the frame numbers the other rows during
    // the climb. ShowRank changes the text only and leaves the graphics' enabled state alone.
    _rankTween = Engine::Tween::To([this] { return Position; },
                                   [this](int v) {
                                       Position = v;
                                       ShowRank(v);
                                   },
                                   newPosition, duration)
                     ->SetEase(Engine::Ease::Linear)
                     ->SetTarget(gameObject());
}

void LeaderboardCompetitorElement::SetIsPlayer(bool isPlayer) {
    SetElementMask(!isPlayer);
    IsPlayer = isPlayer;
}

void LeaderboardCompetitorElement::SetElementMask(bool isOpen) {
    _maskOpen = isOpen;
    if (_background) _background->SetMaskable(isOpen);
    if (_outerFrame) _outerFrame->SetMaskable(isOpen);
}

void LeaderboardCompetitorElement::SetOuterFrame(bool isFirstPosition) {
    if (!_outerFrame) return;
    if (!IsPlayer) {
        _outerFrame->gameObject()->SetActive(false);
        return;
    }
    _outerFrame->gameObject()->SetActive(true);
    _outerFrame->SetSprite(isFirstPosition ? _outerFrameForFirstPosition : _outerFrameForNonFirstPosition);
}

void LeaderboardCompetitorElement::StartMoving(float moveAmount, float duration, float lowerBoundYAxisPosition,
                                               float upperBoundYAxisPosition) {
    _lowerBoundYAxisPosition = lowerBoundYAxisPosition;
    _upperBoundYAxisPosition = upperBoundYAxisPosition;
    _targetedMoveTime = duration;
    _totalMoveTime = 0;
    _isMoving = true;
    // A zero duration gives speed 0 instead of a division by zero, and the next Update ends the
    // move without a step.
    _moveSpeed = duration > 0 ? moveAmount / duration : 0;
}

void LeaderboardCompetitorElement::Update() {
    if (!_isMoving || !_selfRectTransform) return;
    if (_targetedMoveTime > _totalMoveTime) {
        const float dt = Engine::Time::deltaTime();
        _totalMoveTime += dt;
        // The last step is cut by its overshoot, so the row travels for exactly the target time.
        float step = dt;
        // With a target of 1 s, a clock at 0.99 s and a frame of 0.02 s, the clock reads 1.01 and
        // the step shrinks to 0.01 s.
        const float overshoot = _totalMoveTime - _targetedMoveTime;
        if (overshoot > 0) step -= overshoot;
        Engine::Vector2 p = _selfRectTransform->anchoredPosition();
        p.y -= step * _moveSpeed;
        p.x = 0;
        bool wrapped = false;
        // The distance beyond the lower bound is carried over to the top, which keeps the rows
        // evenly spaced: with bounds of -138.75 and 138.75, y = -140 becomes 137.5.
        if (p.y <= _lowerBoundYAxisPosition) {
            p.y = _upperBoundYAxisPosition - (_lowerBoundYAxisPosition - p.y);
            wrapped = true;
        }
        _selfRectTransform->SetAnchoredPosition(p);
        if (wrapped) SentToTop.Raise(this);
    } else {
        // Reached one Update after the last step, so IsMoving still returns true in the frame in
        // which the row arrives.
        _isMoving = false;
        _totalMoveTime = 0;
        SetElementMask(true);
    }
}

void LeaderboardCompetitorElement::Reset() {
    _isMoving = false;
    _totalMoveTime = 0;
    // A running count would go on writing Position and the rank text after the reset.
    if (_rankTween) _rankTween->Kill();
    if (_selfRectTransform) _selfRectTransform->SetAnchoredPosition(_initialAnchorPosition);
    transform()->SetLocalScale({1, 1, 1});
}

const Engine::FieldTable<LeaderboardCompetitorElement>& LeaderboardCompetitorElement::Fields() {
    using E = LeaderboardCompetitorElement;
    using Game::Scripts::Helpers::GeneratedPicture;
    static const auto table =
        Engine::FieldTable<E>()
            .Ref("PlayerNameText", &E::_playerNameText)
            .Ref("PlayerPositionText", &E::_playerPositionText)
            .Ref("Background", &E::_background)
            .Ref("OuterFrame", &E::_outerFrame)
            .Ref("CountryFlag", &E::_countryFlag)
            .Convert("OuterFrameForFirstPosition",
                     [](E& e, const Engine::Json& v, Engine::TemplateContext&) { e._outerFrameForFirstPosition = GeneratedPicture::FromJson(v); })
            .Convert("OuterFrameForNonFirstPosition",
                     [](E& e, const Engine::Json& v, Engine::TemplateContext&) { e._outerFrameForNonFirstPosition = GeneratedPicture::FromJson(v); });
    return table;
}

} // namespace CpiTemplate::ZaltroFakeLeaderboard::UI
