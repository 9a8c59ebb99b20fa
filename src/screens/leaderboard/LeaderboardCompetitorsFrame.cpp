/*
 * Lays out the rows around the player and plays the climb. UpdateProgress stores time and places
 * gained and fills the rows; ReorderCompetitors then runs a sequence that enlarges the player's
 * row, starts the count and the scrolling together, waits for them, shrinks the row and raises
 * OrderingCompleted. Meanwhile LateUpdate renumbers the scrolling rows from the player's running
 * count, and OnSentToTop gives a wrapped row a new identity. SetLeagueSize belongs before
 * UpdateProgress, because the rows decide while being filled whether their rank lies in the
 * league.
 */
#include "screens/leaderboard/LeaderboardCompetitorsFrame.h"

#include <algorithm>

#include "platform/core/GameObject.h"
#include "platform/ui/RectTransform.h"
#include "platform/tween/Sequence.h"
#include "platform/tween/Tweens.h"

namespace CpiTemplate::ZaltroFakeLeaderboard::UI {

void LeaderboardCompetitorsFrame::Awake() {
    // A second Awake would subscribe the rows twice, and each wrap would then lower the rank by
    // 2n.
    if (_subscribed) return;
    _subscribed = true;
    // Rows the scene data did not resolve are left out.
    std::erase(_competitorElements, nullptr);
    for (auto* row : _competitorElements) row->SentToTop.Subscribe(this, &LeaderboardCompetitorsFrame::OnSentToTop);
}

void LeaderboardCompetitorsFrame::LateUpdate() {
    // Runs after the rows have moved and the player's count has stepped in this frame.
    if (!_climbing || !_playerElement || !_playerElement->SelfRectTransform()) return;
    const float playerY = _playerElement->SelfRectTransform()->anchoredPosition().y;
    std::vector<std::pair<float, LeaderboardCompetitorElement*>> above, below;
    for (auto* row : _competitorElements) {
        if (row == _playerElement || !row->SelfRectTransform()) continue;
        const float y = row->SelfRectTransform()->anchoredPosition().y;
        (y > playerY ? above : below).emplace_back(y, row);
    }
    // Sorting by distance turns the index into a rank offset: with the player's count at 10, the
    // rows above read 9, 8 and so on outwards, those below 11, 12. A row level with the player
    // counts as below.
    std::sort(above.begin(), above.end(), [](auto& a, auto& b) { return a.first < b.first; }); // nearest first
    std::sort(below.begin(), below.end(), [](auto& a, auto& b) { return a.first > b.first; });
    const int player = _playerElement->Position;
    for (size_t j = 0; j < above.size(); ++j) above[j].second->ShowRankInPassing(player - static_cast<int>(j) - 1);
    for (size_t j = 0; j < below.size(); ++j) below[j].second->ShowRankInPassing(player + static_cast<int>(j) + 1);
    bool moving = false;
    for (auto* row : _competitorElements) moving = moving || (row != _playerElement && row->IsMoving());
    if (!moving) {
        // The rows have stopped on their places: their stored ranks (the same numbers) from now on.
        _climbing = false;
        for (auto* row : _competitorElements)
            if (row != _playerElement) row->RefreshRank();
    }
}

void LeaderboardCompetitorsFrame::OnDestroy() {
    // The sequence's callbacks hold a bare `this`, so they must not run once the frame is gone.
    if (_sequence) _sequence->Kill();
}

float LeaderboardCompetitorsFrame::MovementAmount() const {
    const int n = static_cast<int>(_competitorElements.size());
    if (n == 0) return 0;
    // The band is 2 * 138.75 = 277.5 high. Five rows give 55.5 per place gained, equal to
    // OneUnitMovementAmount; another row count would need other constants for whole row steps.
    return _progressAmount * (2 * BottomToTopTransferringGap) / n;
}

void LeaderboardCompetitorsFrame::SetLeagueSize(int playerCount) {
    std::erase(_competitorElements, nullptr); // the first opening comes before Awake
    for (auto* row : _competitorElements) row->SetLeagueSize(playerCount);
}

void LeaderboardCompetitorsFrame::UpdateProgress(int playerCurrentPosition, float movementTime, int progressAmount) {
    _reorderingTime = movementTime;
    // MovementAmount and GetCompetitorCycleMarginToPlayer read this field when the climb starts;
    // SetCompetitors alone does not set it.
    _progressAmount = progressAmount;
    SetCompetitors(playerCurrentPosition, progressAmount);
}

void LeaderboardCompetitorsFrame::SetCompetitors(int playerCurrentPosition, int progressAmount) {
    std::erase(_competitorElements, nullptr);
    _playerNewPosition = playerCurrentPosition - progressAmount;
    // From rank 12 with 5 places gained, the new rank is 7 and the index 2, so the rows start as
    // 10, 11, 12, 13, 14. A new rank of 1 or 2 gives index 1, which leaves a single row above the
    // player; for rank 1 that row ends up empty.
    _playerArrayPosition = std::clamp(playerCurrentPosition - progressAmount, 2, 3) - 1;
    const int n = static_cast<int>(_competitorElements.size());
    for (int i = 0; i < n; ++i) {
        LeaderboardCompetitorElement* row = _competitorElements[static_cast<size_t>(i)];
        const bool isPlayer = i == _playerArrayPosition;
        if (isPlayer) {
            _playerElement = row;
            row->transform()->SetAsLastSibling(); // drawn above the rows that pass behind it
        }
        row->SetElementMask(!isPlayer);
        row->SetIsPlayer(isPlayer);
        // Needs the IsPlayer flag set just before.
        row->SetOuterFrame(_playerNewPosition == 1);
        std::string name = _database ? _database->GetName(isPlayer) : std::string(isPlayer ? "YOU" : "");
        auto flag = _database ? _database->GetFlag(isPlayer) : nullptr;
        row->SetData(name, playerCurrentPosition + i - _playerArrayPosition, flag);
    }
}

int LeaderboardCompetitorsFrame::GetCompetitorCycleMarginToPlayer(int givenElementIndex) const {
    const int n = static_cast<int>(_competitorElements.size());
    if (n == 0) return 0;
    int d = _playerArrayPosition - givenElementIndex;
    if (d < 0) d += n;
    // Full cycles bring a row back to its own place, so only the remainder counts. With 5 rows,
    // the player at index 2 and 7 places gained, r is 2: indexes 1 and 0 have d = 1 and 2 and get
    // 1, while 4 and 3 have d = 3 and 4 and get 0.
    const int r = _progressAmount % n;
    return d <= r ? 1 : 0;
}

void LeaderboardCompetitorsFrame::ReorderCompetitors() {
    if (!_playerElement) return;
    if (_sequence) _sequence->Kill();
    Engine::Transform* player = _playerElement->transform();
    _sequence = Engine::Tweens::NewSequence();
    _sequence->SetTarget(gameObject());
    _sequence->Append(Engine::Tweens::DOScale(player, CompetitorElementScaleAmount, CompetitorElementScaleTime)
                          ->SetEase(Engine::Ease::Linear));
    _sequence->AppendCallback([this] {
        _playerElement->UpdatePosition(_playerNewPosition, _reorderingTime);
        const float movement = MovementAmount();
        for (size_t k = 0; k < _competitorElements.size(); ++k) {
            LeaderboardCompetitorElement* row = _competitorElements[k];
            if (row == _playerElement) continue;
            const int m = GetCompetitorCycleMarginToPlayer(static_cast<int>(k));
            // A row the player overtakes drops one rank and has to skip the player's place, hence
            // the extra step. For a climb from 12 to 11, the row ranked 11 becomes 12 and moves
            // two steps, from just above the player to just below.
            row->Position += std::max(0, m);
            row->StartMoving(movement + m * OneUnitMovementAmount, _reorderingTime, -BottomToTopTransferringGap,
                             BottomToTopTransferringGap);
        }
        _climbing = true;
    });
    // Lasts as long as the count and the scrolling started above, so the player's row shrinks only
    // when both have run their time.
    _sequence->AppendInterval(_reorderingTime);
    _sequence->Append(Engine::Tweens::DOScale(player, 1.f, CompetitorElementScaleTime)->SetEase(Engine::Ease::Linear));
    _sequence->AppendCallback([this] {
        _climbing = false;
        for (auto* row : _competitorElements)
            if (row != _playerElement) row->RefreshRank();
        OrderingCompleted.Raise();
        if (_playerElement) _playerElement->SetElementMask(true);
    });
}

void LeaderboardCompetitorsFrame::OnSentToTop(LeaderboardCompetitorElement* element) {
    const int n = static_cast<int>(_competitorElements.size());
    std::string name = _database ? _database->GetName(element->IsPlayer) : std::string();
    auto flag = _database ? _database->GetFlag(element->IsPlayer) : nullptr;
    // With 5 rows, the row ranked 14 returns as 9. A result below 1 is stored as well, and the row
    // then shows empty.
    element->SetData(name, element->Position - n, flag);
}

void LeaderboardCompetitorsFrame::Reset() {
    _climbing = false;
    // Stopped before the rows go back, so that no later step starts them moving again.
    if (_sequence) _sequence->Kill();
    _sequence.reset();
    for (auto* row : _competitorElements) row->Reset();
}

const Engine::FieldTable<LeaderboardCompetitorsFrame>& LeaderboardCompetitorsFrame::Fields() {
    static const auto table = Engine::FieldTable<LeaderboardCompetitorsFrame>()
                                  .Ref("Database", &LeaderboardCompetitorsFrame::_database)
                                  .RefList("CompetitorElements", &LeaderboardCompetitorsFrame::_competitorElements);
    return table;
}

} // namespace CpiTemplate::ZaltroFakeLeaderboard::UI
