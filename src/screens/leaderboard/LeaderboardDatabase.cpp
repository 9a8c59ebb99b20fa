/*
 * Supplies row names and flags, drawing a fresh random pick on each call for a competitor, so a
 * caller that needs the same one again has to keep it.
 */
#include "screens/leaderboard/LeaderboardDatabase.h"

#include "platform/app/Random.h"
#include "platform/core/Debug.h"

namespace CpiTemplate::ZaltroFakeLeaderboard::Scripts {

std::string LeaderboardDatabase::GetName(bool isPlayer) const {
    if (isPlayer) return "YOU";
    // Relies on Range leaving out its upper bound: 20 names give indexes 0 to 19.
    return names[static_cast<size_t>(Engine::Random::Range(0, static_cast<int>(names.size())))];
}

std::shared_ptr<Engine::Sprite> LeaderboardDatabase::GetFlag(bool isPlayer) const {
    if (!_countryFlagsContainer) return nullptr;
    return _countryFlagsContainer->GetFlag(isPlayer ? "row" : _countryFlagsContainer->GetRandomCountryCode());
}

const Engine::FieldTable<LeaderboardDatabase>& LeaderboardDatabase::Fields() {
    // "CountryFlagsContainer": resource path of the flags file.
    auto flags = [](LeaderboardDatabase& d, const Engine::Json& v, Engine::TemplateContext&) {
        std::string path = v.is_string() ? v.get<std::string>() : std::string();
        // A missing or empty path keeps the current container; while there is none, GetFlag
        // returns null.
        if (!path.empty()) d._countryFlagsContainer = Game::Scripts::Models::CountryFlagsContainer::Load(path);
    };
    static const auto table = Engine::FieldTable<LeaderboardDatabase>().Convert("CountryFlagsContainer", flags);
    return table;
}

} // namespace CpiTemplate::ZaltroFakeLeaderboard::Scripts
