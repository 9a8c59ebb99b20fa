/*
 * Decides how far the player climbs in the simulated league and keeps league and rank in
 * PlayerData. Initialize gives a new player a starting place; UpdateLeaderboard then loads the
 * stored state, moves on to the next league if the last one was won, draws the places gained and
 * prepares the rows. PlayUpdateAnimation saves the new rank and starts the climb, whose end comes
 * back through OnOrderingCompleted as ProgressUpdateCompleted. Each PlayUpdateAnimation needs its
 * own UpdateLeaderboard before it, since it subtracts the amount drawn there.
 */
#include "screens/leaderboard/LeaderboardTableElement.h"

#include <algorithm>

#include "game/PlayerData.h"
#include "game/PlayerStats.h"
#include "platform/app/Random.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/resources/Resources.h"
#include "platform/ui/Text.h"

namespace CpiTemplate::ZaltroFakeLeaderboard {

namespace Scripts {

std::vector<LeagueData> ReadLeagues(const Engine::Json& value) {
    std::vector<LeagueData> out;
    const Engine::Json* list = &value;
    // Declared out here because `list` may point into this file's JSON, which has to stay alive
    // through the loop below.
    Engine::TemplatePtr file;
    if (value.is_string()) {
        file = Engine::Resources::Load(value.get<std::string>());
        if (!file) return out;
        auto it = file->json().find("leagues");
        if (it == file->json().end()) return out;
        list = &*it;
    }
    if (!list->is_array()) return out;
    for (auto& l : *list) {
        if (!l.is_object()) continue;
        LeagueData d;
        d.LeagueName = l.value("LeagueName", std::string());
        // A missing count reads as 0, which the rows take as a league without a lower end.
        d.PlayerCount = l.value("PlayerCount", 0);
        d.MINProgressAmount = l.value("MINProgressAmount", 0);
        d.MAXProgressAmount = l.value("MAXProgressAmount", 0);
        out.push_back(std::move(d));
    }
    return out;
}

} // namespace Scripts

namespace UI {

using Game::Scripts::Models::PlayerData;
using Game::Scripts::Models::StatKeys;

void LeaderboardTableElement::Initialize() {
    if (_leagueData.empty()) return;
    // The league index alone tells whether the player has started. A new one begins in last place,
    // so a first league of 50 starts at rank 50.
    if (!Plugins::KelStats::PlayerStats::HasStat(StatKeys::LeaderboardLeagueTypeIndex)) {
        PlayerData::SetLeaderboardLeagueIndex(0);
        PlayerData::SetLeaderboardPosition(_leagueData[0].PlayerCount);
    }
}

bool LeaderboardTableElement::IsLeaderboardCompleted() const {
    // Combines the stored league with the rank held in memory, so _playerCurrentPosition must be
    // loaded before this is asked.
    return PlayerData::LeaderboardLeagueIndex() + 1 == static_cast<int>(_leagueData.size()) &&
           _playerCurrentPosition == 1;
}

void LeaderboardTableElement::SetNextLeague() {
    // The caller has ruled out the last league, so the next index still lies within _leagueData.
    PlayerData::SetLeaderboardLeagueIndex(PlayerData::LeaderboardLeagueIndex() + 1);
    _currentLeagueDataIndex = PlayerData::LeaderboardLeagueIndex();
    _currentLeagueData = _leagueData[static_cast<size_t>(_currentLeagueDataIndex)];
    // The new rank is stored by the climb, not here.
    _playerCurrentPosition = _currentLeagueData.PlayerCount;
}

void LeaderboardTableElement::UpdateLeaderboard() {
    if (_leagueData.empty()) {
        Engine::Debug::LogError("LeaderboardTableElement: no leagues in the scene data");
        return;
    }
    const int last = static_cast<int>(_leagueData.size()) - 1;
    _playerCurrentPosition = PlayerData::LeaderboardPosition();
    _currentLeagueDataIndex = PlayerData::LeaderboardLeagueIndex();
    // A stored league the data no longer has counts as the last one (the data may have shrunk).
    if (_currentLeagueDataIndex > last) {
        PlayerData::SetLeaderboardLeagueIndex(last);
        _currentLeagueDataIndex = last;
    }
    // Needs the index already cut to the data's size, as the completion test compares it with the
    // last league.
    if (_playerCurrentPosition == 1 && !IsLeaderboardCompleted()) SetNextLeague();
    _currentLeagueDataIndex = std::max(0, _currentLeagueDataIndex);
    _currentLeagueData = _leagueData[static_cast<size_t>(_currentLeagueDataIndex)];
    SetLeague();

    int p = Engine::Random::Range(_currentLeagueData.MINProgressAmount, _currentLeagueData.MAXProgressAmount + 1);
    // A climb that would end at rank 1 or beyond ends exactly at 1: from rank 8, a draw of 9
    // becomes 7. A completed table at rank 1 gets 0.
    if (_playerCurrentPosition - p < 2) p = _playerCurrentPosition - 1;
    // Set before GetMovementTime is called below, which reads it.
    _progressAmount = p;
    if (!_competitorsFrame) return;
    _competitorsFrame->SetLeagueSize(_currentLeagueData.PlayerCount);
    _competitorsFrame->UpdateProgress(_playerCurrentPosition, GetMovementTime(), _progressAmount);
}

float LeaderboardTableElement::GetMovementTime() const {
    const int p = std::clamp(_progressAmount, 1, 20);
    // Linear from the minimum time at 1 place to the maximum at 20, in 19 equal parts; 10 places
    // add 9/19 of the difference. Amounts outside that range take the nearer end.
    return PlayerElementMoveMinTime + (p - 1) * (PlayerElementMoveMaxTime - PlayerElementMoveMinTime) / 19.f;
}

void LeaderboardTableElement::SetLeague() {
    using S = Scripts::LeagueIndicatorState;
    for (size_t i = 0; i < _leagueIndicatorElements.size(); ++i) {
        const int idx = static_cast<int>(i);
        auto* badge = _leagueIndicatorElements[i];
        if (idx < _currentLeagueDataIndex) badge->SetState(S::Passed);
        else if (idx == _currentLeagueDataIndex) {
            badge->SetState(S::Current);
            // The title comes from the badge, not from LeagueData, so badges and leagues must be
            // listed in the same order.
            SetLeagueName(badge->LeagueName);
        } else badge->SetState(S::Locked);
    }
}

void LeaderboardTableElement::SetLeagueName(const std::string& leagueName) {
    if (_leagueIndicatorText) _leagueIndicatorText->SetText(leagueName + " LEAGUE");
}

void LeaderboardTableElement::PlayUpdateAnimation() {
    // Tested before the subtraction, so the climb that reaches rank 1 in the last league still
    // plays. On this return ProgressUpdateCompleted is not raised.
    if (IsLeaderboardCompleted()) return;
    _playerCurrentPosition -= _progressAmount;
    // Saved before the animation starts, so a climb cut short still counts.
    PlayerData::SetLeaderboardPosition(_playerCurrentPosition);
    if (!_competitorsFrame) return;
    if (_orderingToken) _competitorsFrame->OrderingCompleted.Unsubscribe(_orderingToken);
    _orderingToken = _competitorsFrame->OrderingCompleted.Subscribe([this] { OnOrderingCompleted(); });
    _competitorsFrame->ReorderCompetitors();
}

void LeaderboardTableElement::OnOrderingCompleted() {
    if (_competitorsFrame && _orderingToken) _competitorsFrame->OrderingCompleted.Unsubscribe(_orderingToken);
    // Cleared before the event goes out: a listener may start another climb, and its new token
    // must not be overwritten.
    _orderingToken = 0;
    ProgressUpdateCompleted.Raise();
}

void LeaderboardTableElement::Reset() {
    // Puts back only the rows; the stored league and rank keep their values.
    if (_competitorsFrame) _competitorsFrame->Reset();
}

const Engine::FieldTable<LeaderboardTableElement>& LeaderboardTableElement::Fields() {
    using E = LeaderboardTableElement;
    static const auto table =
        Engine::FieldTable<E>()
            .Ref("CompetitorsFrame", &E::_competitorsFrame)
            .Ref("LeagueIndicatorText", &E::_leagueIndicatorText)
            .RefList("LeagueIndicatorElements", &E::_leagueIndicatorElements)
            .Convert("LeagueData", [](E& e, const Engine::Json& v, Engine::TemplateContext&) { e._leagueData = Scripts::ReadLeagues(v); });
    return table;
}

} // namespace UI
} // namespace CpiTemplate::ZaltroFakeLeaderboard
