#pragma once
// One league badge: a lit cup for passed leagues, the lit cup on a framed background for the
// current one, a dark cup for the leagues still ahead.
#include <string>

#include "platform/core/Component.h"
#include "platform/resources/ComponentRegistry.h"
#include "screens/leaderboard/LeagueData.h"

namespace Engine { class Image; }

namespace CpiTemplate::ZaltroFakeLeaderboard::UI {

class LeaderboardLeagueIndicatorElement : public Engine::Component {
public:
    std::string LeagueName;

    void SetState(Scripts::LeagueIndicatorState state);
    Scripts::LeagueIndicatorState State() const { return _state; }

    // Scene data: "LeagueName", and the objects "Background", "OuterFrame", "DisabledCupImage",
    // "EnabledCupImage" (each with an Image).
    static const Engine::FieldTable<LeaderboardLeagueIndicatorElement>& Fields();

    Engine::Image* _background = nullptr;
    Engine::Image* _outerFrame = nullptr;
    Engine::Image* _disabledCupImage = nullptr;
    Engine::Image* _enabledCupImage = nullptr;

private:
    Scripts::LeagueIndicatorState _state = Scripts::LeagueIndicatorState::Locked;
};

} // namespace CpiTemplate::ZaltroFakeLeaderboard::UI
