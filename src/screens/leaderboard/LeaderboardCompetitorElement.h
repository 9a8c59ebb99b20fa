#pragma once
// One row of the league table: flag, name, rank ("#12"). A scrolling row moves down at a steady
// speed for an exact time and wraps from the bottom of the band back to its top (SentToTop); the
// player's row instead counts its rank down while it stays in place.
#include <memory>
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/Math.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/tween/Tween.h"

namespace Engine {
class Image;
class Text;
class RectTransform;
struct Sprite;
} // namespace Engine

namespace CpiTemplate::ZaltroFakeLeaderboard::UI {

class LeaderboardCompetitorElement : public Engine::Component {
public:
    // Raised when the row has wrapped from the bottom to the top of the band.
    Engine::Event<LeaderboardCompetitorElement*> SentToTop;

    int32_t Position = 0; // the rank the row stands for
    bool IsPlayer = false;

    // Rank, name and flag; the rank text shows "#" and the rank. A rank outside the league (above
    // place 1, or below its last place) shows an empty row.
    void SetData(const std::string& competitorName, int competitorPosition, std::shared_ptr<Engine::Sprite> competitorFlag);
    // The player's row counts its rank to `newPosition` over `duration` (linear); other rows only
    // store it.
    void UpdatePosition(int newPosition, float duration);
    void SetIsPlayer(bool isPlayer);
    // Whether the row's background and frame take part in the frame's clipping: the player's row
    // grows over the frame's edges while it climbs.
    void SetElementMask(bool isOpen);
    bool IsMaskOpen() const { return _maskOpen; }
    // Competitor rows hide the outer frame; the player's row shows the first-place frame or the
    // other one.
    void SetOuterFrame(bool isFirstPosition);
    // Scrolls down by `moveAmount` over `duration`, wrapping at the bounds.
    void StartMoving(float moveAmount, float duration, float lowerBoundYAxisPosition, float upperBoundYAxisPosition);
    // Shows the stored rank again (a row that passed the player keeps its old text until then).
    void RefreshRank();
    // Shows `rank` without storing it: the rank of the row's place during the climb.
    void ShowRankInPassing(int rank);
    // Places in the league (0: no lower end); rows below the last place show empty.
    void SetLeagueSize(int playerCount) { _leagueSize = playerCount; }
    // Back to the anchored position the row was created at.
    void Reset();

    bool IsMoving() const { return _isMoving; }
    Engine::RectTransform* SelfRectTransform() const { return _selfRectTransform; }
    Engine::Text* PositionText() const { return _playerPositionText; }
    Engine::Text* NameText() const { return _playerNameText; }
    Engine::Image* CountryFlag() const { return _countryFlag; }
    Engine::Image* OuterFrame() const { return _outerFrame; }
    Engine::Image* Background() const { return _background; }

    void Awake() override;
    void Update() override;

    // Scene data: "PlayerNameText", "PlayerPositionText" (Text objects), "Background", "OuterFrame",
    // "CountryFlag" (Image objects), "OuterFrameForFirstPosition", "OuterFrameForNonFirstPosition"
    // (pictures).
    static const Engine::FieldTable<LeaderboardCompetitorElement>& Fields();

private:
    void ShowRank(int rank);
    void ShowAs(int rank);

    Engine::Text* _playerNameText = nullptr;
    Engine::Text* _playerPositionText = nullptr;
    Engine::Image* _background = nullptr;
    Engine::Image* _outerFrame = nullptr;
    Engine::Image* _countryFlag = nullptr;
    Engine::RectTransform* _selfRectTransform = nullptr;
    std::shared_ptr<Engine::Sprite> _outerFrameForFirstPosition, _outerFrameForNonFirstPosition;
    Engine::Vector2 _initialAnchorPosition{0, 0};
    bool _isMoving = false;
    float _lowerBoundYAxisPosition = 0, _upperBoundYAxisPosition = 0;
    float _moveSpeed = 0; // units per second
    float _targetedMoveTime = 0, _totalMoveTime = 0;
    bool _maskOpen = true;
    int _leagueSize = 0;
    Engine::TweenerPtr<int> _rankTween;
};

} // namespace CpiTemplate::ZaltroFakeLeaderboard::UI
