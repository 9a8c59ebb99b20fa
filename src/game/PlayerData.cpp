/*
 * Builds the table of persistent stats on first request and hands out references to it; a second,
 * empty dictionary is made the same way. Both are owned by the engine's run state, so they live as
 * long as the run does. PlayerStats keeps a plain pointer to the dictionary it is given, so that
 * object has to stay in place until then.
 */
#include "game/PlayerData.h"

#include <climits>
#include <memory>

#include "game/stats/ScalarStats.h"
#include "platform/core/Runtime.h"

namespace Game::Scripts::Models {

using namespace Kelmora::Plugins::KelStats::Models;
using Plugins::KelStats::StatDictionary;

namespace {

// The run's dictionaries: a new run starts from the declared defaults again.
struct Declarations {
    std::unique_ptr<StatDictionary> stats;
    std::unique_ptr<StatDictionary> tmpStats;
};
Declarations& D() { return Engine::RunState<Declarations>(); }

std::unique_ptr<StatDictionary> DeclareStats() {
    auto stats = std::make_unique<StatDictionary>();
    // The order matters: the store loads and first-saves in it.
    stats->Add(StatKeys::CurrencyAmount, std::make_shared<IntStat>(0, INT_MAX, 0));
    stats->Add(StatKeys::PlayerLevel, std::make_shared<IntStat>(1, INT_MAX, 1));
    stats->Add(StatKeys::FirstLevelCompleted, std::make_shared<BoolStat>(false));
    stats->Add(StatKeys::Vibration, std::make_shared<BoolStat>(true));
    stats->Add(StatKeys::Sound, std::make_shared<BoolStat>(true));
    // Arguments are minimum, maximum and starting value; this stat starts at its minimum, -1, one
    // below index 0.
    stats->Add(StatKeys::LeaderboardLeagueTypeIndex, std::make_shared<IntStat>(-1, INT_MAX, -1));
    stats->Add(StatKeys::LeaderboardPosition, std::make_shared<IntStat>(1, INT_MAX, 1));
    return stats;
}

} // namespace

PlayerData& PlayerData::Instance() {
    static PlayerData instance;
    return instance;
}

StatDictionary& PlayerData::Stats() {
    auto& d = D();
    if (!d.stats) d.stats = DeclareStats();
    return *d.stats;
}

StatDictionary& PlayerData::TmpStats() {
    auto& d = D();
    if (!d.tmpStats) d.tmpStats = std::make_unique<StatDictionary>();
    return *d.tmpStats;
}

} // namespace Game::Scripts::Models
