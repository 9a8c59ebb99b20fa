#pragma once
// The league table of the end-of-level panel as text for the debug panel: for each league,
// "\nLeague Name: ...\nTotal Competitors: N\nMin Progress: N\nMax Progress: N\n"; empty while no
// end-of-level panel is defined in the panel manager.
#include <string>

namespace Game::Scripts::Helpers {

std::string DebugLeagueData();

} // namespace Game::Scripts::Helpers
