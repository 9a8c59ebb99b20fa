/*
 * Switches the four images of a league badge on and off to match its state, and binds them from
 * the scene data.
 */
#include "screens/leaderboard/LeaderboardLeagueIndicatorElement.h"

#include "platform/core/GameObject.h"
#include "platform/ui/Graphic.h"

namespace CpiTemplate::ZaltroFakeLeaderboard::UI {

namespace {
void Show(Engine::Image* image, bool on) {
    // Acts on the whole object, so anything placed below the image in the scene goes with it; an
    // unbound image is skipped.
    if (image) image->gameObject()->SetActive(on);
}
} // namespace

void LeaderboardLeagueIndicatorElement::SetState(Scripts::LeagueIndicatorState state) {
    using S = Scripts::LeagueIndicatorState;
    _state = state;
    // Clearing all four first means each case names only what it shows, and nothing stays lit from
    // the previous state, such as the frame when Current turns into Passed.
    for (Engine::Image* i : {_background, _outerFrame, _disabledCupImage, _enabledCupImage}) Show(i, false);
    switch (state) {
    case S::Passed: Show(_enabledCupImage, true); break;
    case S::Current:
        Show(_background, true);
        Show(_enabledCupImage, true);
        Show(_outerFrame, true);
        break;
    case S::Locked: Show(_disabledCupImage, true); break;
    }
}

const Engine::FieldTable<LeaderboardLeagueIndicatorElement>& LeaderboardLeagueIndicatorElement::Fields() {
    using E = LeaderboardLeagueIndicatorElement;
    static const auto table = Engine::FieldTable<E>()
                                  .Value("LeagueName", &E::LeagueName)
                                  .Ref("Background", &E::_background)
                                  .Ref("OuterFrame", &E::_outerFrame)
                                  .Ref("DisabledCupImage", &E::_disabledCupImage)
                                  .Ref("EnabledCupImage", &E::_enabledCupImage);
    return table;
}

} // namespace CpiTemplate::ZaltroFakeLeaderboard::UI
