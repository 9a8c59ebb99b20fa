#pragma once
// One league of the simulated table, as configured in the scene (in league order).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/resources/ComponentRegistry.h"

namespace CpiTemplate::ZaltroFakeLeaderboard::Scripts {

struct LeagueData {
    std::string LeagueName;     // shown in the league label
    int32_t PlayerCount = 0;    // places in the league; a player entering it starts at this place
    int32_t MINProgressAmount = 0; // inclusive range of places gained per level
    int32_t MAXProgressAmount = 0;
};

enum class LeagueIndicatorState : int32_t { Locked = 0, Current = 1, Passed = 2 };

// Leagues from scene data: an array of { "LeagueName", "PlayerCount", "MINProgressAmount",
// "MAXProgressAmount" }, or the resource path of a file holding { "leagues": [ ... ] }.
std::vector<LeagueData> ReadLeagues(const Engine::Json& value);

} // namespace CpiTemplate::ZaltroFakeLeaderboard::Scripts
