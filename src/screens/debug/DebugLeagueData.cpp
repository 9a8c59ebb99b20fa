/*
 * Builds a plain text dump of the league table for debugging. The panel is looked up by name among
 * the panel manager's definitions and its table element is read; no manager, no such definition,
 * another panel type or no table element gives an empty string.
 */
#include "screens/debug/DebugLeagueData.h"

#include "navigation/Nav.h"
#include "navigation/PanelManager.h"
#include "screens/gameover/GameOverPanel.h"
#include "screens/leaderboard/LeaderboardTableElement.h"

namespace Game::Scripts::Helpers {

std::string DebugLeagueData() {
    auto* panels = ZaltroNavigation::Nav::Panel();
    if (!panels) return "";
    Engine::Ref<ZaltroNavigation::ContentBase> view;
    if (!panels->Definitions().TryGetValue("GameOverPanel", view) || !view) return "";
    auto* panel = dynamic_cast<Game::Scripts::Views::GameOverPanel*>(view.Get());
    if (!panel || !panel->LeaderboardTableElement()) return "";
    std::string out;
    for (const auto& league : panel->LeaderboardTableElement()->LeagueData()) {
        // Each record opens and closes with a line break, so a blank line separates two leagues.
        out += "\nLeague Name: " + league.LeagueName;
        out += "\nTotal Competitors: " + std::to_string(league.PlayerCount);
        out += "\nMin Progress: " + std::to_string(league.MINProgressAmount);
        out += "\nMax Progress: " + std::to_string(league.MAXProgressAmount) + "\n";
    }
    return out;
}

} // namespace Game::Scripts::Helpers
