#pragma once
// The window of rows. Before a climb the rows show consecutive ranks with the player's old rank on
// the player's row (second row when the new rank is 2 or better, third otherwise). During the climb
// the player's row grows and counts down while every other row scrolls down by one row step per
// place gained, wrapping to the top with a new name and flag and a rank n lower (n rows). While the
// rows move, each one reads the rank of its place beside the player's row as the player's count
// stands in that frame (the row just above reads one less, the row just below one more), so no
// two rows ever read the same rank; when the rows stop, they read their stored ranks.
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/tween/Tween.h"
#include "screens/leaderboard/LeaderboardCompetitorElement.h"
#include "screens/leaderboard/LeaderboardDatabase.h"

namespace CpiTemplate::ZaltroFakeLeaderboard::UI {

class LeaderboardCompetitorsFrame : public Engine::Component {
public:
    static constexpr float CompetitorElementScaleAmount = 1.1f;
    static constexpr float CompetitorElementScaleTime = 0.5f;
    static constexpr float CompetitorElementHeight = 47.f;
    static constexpr float GapBetweenCompetitorElements = 8.5f;
    static constexpr float BottomToTopTransferringGap = 138.75f;
    static constexpr float OneUnitMovementAmount = 55.5f; // one row height plus one gap
    static constexpr int CompetitorElementCountAboveTheFirstPosition = 1;

    // Raised when the climb animation has ended.
    Engine::Event<> OrderingCompleted;

    // Places in the current league, handed to the rows (0: unknown).
    void SetLeagueSize(int playerCount);
    // Stores the climb and lays the rows out for it.
    void UpdateProgress(int playerCurrentPosition, float movementTime, int progressAmount);
    void SetCompetitors(int playerCurrentPosition, int progressAmount);
    // Plays the climb (see the file comment).
    void ReorderCompetitors();
    // 1 when row `givenElementIndex` is among the (places gained mod n) rows just above the
    // player's row, counted cyclically: such a row travels one row step more.
    int GetCompetitorCycleMarginToPlayer(int givenElementIndex) const;
    // Every row back to where it was created.
    void Reset();

    // Distance every competitor row travels for the places gained.
    float MovementAmount() const;

    const std::vector<LeaderboardCompetitorElement*>& CompetitorElements() const { return _competitorElements; }
    LeaderboardCompetitorElement* PlayerElement() const { return _playerElement; }
    int PlayerArrayPosition() const { return _playerArrayPosition; }
    int PlayerNewPosition() const { return _playerNewPosition; }
    float ReorderingTime() const { return _reorderingTime; }
    int ProgressAmount() const { return _progressAmount; }
    Scripts::LeaderboardDatabase* Database() const { return _database; }

    void Awake() override;
    void LateUpdate() override;
    void OnDestroy() override;

    // Scene data: "Database" (object with the LeaderboardDatabase), "CompetitorElements" (row
    // objects, top to bottom).
    static const Engine::FieldTable<LeaderboardCompetitorsFrame>& Fields();

private:
    void OnSentToTop(LeaderboardCompetitorElement* element);

    Scripts::LeaderboardDatabase* _database = nullptr;
    std::vector<LeaderboardCompetitorElement*> _competitorElements;
    LeaderboardCompetitorElement* _playerElement = nullptr;
    float _reorderingTime = 0;
    int _progressAmount = 0;
    int _playerNewPosition = 0;
    int _playerArrayPosition = 0;
    bool _subscribed = false;
    bool _climbing = false; // rows moving: their rank texts follow the player's count
    Engine::SequencePtr _sequence;
};

} // namespace CpiTemplate::ZaltroFakeLeaderboard::UI
