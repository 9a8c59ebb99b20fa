#include "screens/leaderboard/LeaderboardDatabase.h"

#include "platform/app/Random.h"
#include "platform/core/Debug.h"

namespace CpiTemplate::ZaltroFakeLeaderboard::Scripts {

std::string LeaderboardDatabase::GetName(bool isPlayer) const {
    if (isPlayer) return "YOU";
    return names[static_cast<size_t>(Engine::Random::Range(0, static_cast<int>(names.size())))];
}

std::shared_ptr<Engine::Sprite> LeaderboardDatabase::GetFlag(bool isPlayer) const {
    if (!_countryFlagsContainer) return nullptr;
    return _countryFlagsContainer->GetFlag(isPlayer ? "row" : _countryFlagsContainer->GetRandomCountryCode());
}

void LeaderboardDatabase::LoadFields(const Engine::Json& fields, Engine::TemplateContext&) {
    std::string path = fields.value("CountryFlagsContainer", std::string());
    if (!path.empty()) _countryFlagsContainer = Game::Scripts::Models::CountryFlagsContainer::Load(path);
}

} // namespace CpiTemplate::ZaltroFakeLeaderboard::Scripts
