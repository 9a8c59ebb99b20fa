/*
 * Ties the names used in scene data to the component types of the end-of-level screens. The widget
 * bindings are requested first, on every call. The registrations made here sit in the initializer
 * of a function-local static, so they run during the first call only, and later calls pass over
 * them.
 */
#include "screens/gameover/EndLevelComponents.h"

#include "platform/resources/ComponentRegistry.h"
#include "screens/gameover/GameOverPanel.h"
#include "screens/gameover/UiWidgetBindings.h"
#include "screens/leaderboard/LeaderboardCompetitorElement.h"
#include "screens/leaderboard/LeaderboardCompetitorsFrame.h"
#include "screens/leaderboard/LeaderboardDatabase.h"
#include "screens/leaderboard/LeaderboardLeagueIndicatorElement.h"
#include "screens/leaderboard/LeaderboardTableElement.h"
#include "screens/rewards/MovingCoinAnimator.h"
#include "screens/rewards/SuccessWordsElement.h"

namespace Game::Scripts::Views {

void RegisterEndLevelComponents() {
    using Engine::ComponentRegistry;
    namespace Board = CpiTemplate::ZaltroFakeLeaderboard;
    Game::ZaltroTemplates::UI::RegisterUiWidgetBindings();
    // Once per process: a name is registered once (the registry reports a second registration).
    static const bool registered = [] {
        ComponentRegistry::Register<GameOverPanel>("GameOverPanel");
        // This type is a bare marker without a Fields() table, so it is registered with an empty
        // function in the place of one that would take the component and its JSON. A type that
        // gains scene fields needs a table, as GameOverPanel has.
        ComponentRegistry::Register<RewardedButtonBehaviour>(
            "RewardedButtonBehaviour", std::function<void(RewardedButtonBehaviour&, const Engine::Json&)>());
        ComponentRegistry::Register<MovingCoinAnimator>("MovingCoinAnimator");
        ComponentRegistry::Register<SuccessWordsElement>("SuccessWordsElement");
        ComponentRegistry::Register<Board::Scripts::LeaderboardDatabase>("LeaderboardDatabase");
        ComponentRegistry::Register<Board::UI::LeaderboardCompetitorElement>("LeaderboardCompetitorElement");
        ComponentRegistry::Register<Board::UI::LeaderboardCompetitorsFrame>("LeaderboardCompetitorsFrame");
        ComponentRegistry::Register<Board::UI::LeaderboardLeagueIndicatorElement>("LeaderboardLeagueIndicatorElement");
        ComponentRegistry::Register<Board::UI::LeaderboardTableElement>("LeaderboardTableElement");
        return true;
    }();
    (void)registered;
}

} // namespace Game::Scripts::Views
