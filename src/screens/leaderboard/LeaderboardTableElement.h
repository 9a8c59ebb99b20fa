#pragma once
// The simulated league table. The player's league and rank live in the player's stats; after every
// level the player gains a few places (a draw from the league's range), reaching place 1 moves them
// to the last place of the next league, and place 1 of the last league ends the climb for good.
//
//   Initialize()          once, when the table is first shown
//   UpdateLeaderboard()   on every opening: promotion, places drawn, rows laid out
//   PlayUpdateAnimation() once the screen has settled: the new rank is stored and the climb plays
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/resources/ComponentRegistry.h"
#include "screens/leaderboard/LeaderboardCompetitorsFrame.h"
#include "screens/leaderboard/LeaderboardLeagueIndicatorElement.h"
#include "screens/leaderboard/LeagueData.h"

namespace Engine { class Text; }

namespace CpiTemplate::ZaltroFakeLeaderboard::UI {

class LeaderboardTableElement : public Engine::Component {
public:
    static constexpr float PlayerElementMoveMinTime = 0.5f;
    static constexpr float PlayerElementMoveMaxTime = 2.0f;

    // Raised when a climb animation has finished.
    Engine::Event<> ProgressUpdateCompleted;

    // Starts the player at the last place of the first league when no league was ever stored.
    void Initialize();
    void UpdateLeaderboard();
    void PlayUpdateAnimation();
    // Place 1 of the last league.
    bool IsLeaderboardCompleted() const;
    void Reset();

    // Climb time for the places gained: 0.5 s for one place, rising linearly to 2.0 s for 20 or more.
    float GetMovementTime() const;
    void SetLeague();
    void SetLeagueName(const std::string& leagueName);
    void SetNextLeague();
    void OnOrderingCompleted();

    const std::vector<Scripts::LeagueData>& LeagueData() const { return _leagueData; }
    void SetLeagueData(std::vector<Scripts::LeagueData> leagues) { _leagueData = std::move(leagues); }
    LeaderboardCompetitorsFrame* CompetitorsFrame() const { return _competitorsFrame; }
    const std::vector<LeaderboardLeagueIndicatorElement*>& LeagueIndicatorElements() const {
        return _leagueIndicatorElements;
    }
    Engine::Text* LeagueIndicatorText() const { return _leagueIndicatorText; }
    int PlayerCurrentPosition() const { return _playerCurrentPosition; }
    int ProgressAmount() const { return _progressAmount; }
    int CurrentLeagueDataIndex() const { return _currentLeagueDataIndex; }

    // Scene data: "CompetitorsFrame", "LeagueIndicatorElements" (badge objects in league order),
    // "LeagueIndicatorText" (a Text object), "LeagueData" (see ReadLeagues).
    static const Engine::FieldTable<LeaderboardTableElement>& Fields();

private:
    LeaderboardCompetitorsFrame* _competitorsFrame = nullptr;
    std::vector<LeaderboardLeagueIndicatorElement*> _leagueIndicatorElements;
    Engine::Text* _leagueIndicatorText = nullptr;
    std::vector<Scripts::LeagueData> _leagueData;
    int _playerCurrentPosition = 0;
    int _progressAmount = 0;
    int _currentLeagueDataIndex = 0;
    Scripts::LeagueData _currentLeagueData;
    Engine::EventToken _orderingToken = 0;
};

} // namespace CpiTemplate::ZaltroFakeLeaderboard::UI
