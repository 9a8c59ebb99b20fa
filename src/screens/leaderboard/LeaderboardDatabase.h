#pragma once
// Names and flags for the rows of the simulated table: the player is "YOU" under the "row" flag,
// every competitor a random first name under a random country's flag (repeats allowed).
#include <array>
#include <memory>
#include <string>

#include "platform/core/Component.h"
#include "platform/resources/ComponentRegistry.h"
#include "screens/leaderboard/CountryFlagsContainer.h"

namespace CpiTemplate::ZaltroFakeLeaderboard::Scripts {

class LeaderboardDatabase : public Engine::Component {
public:
    static constexpr std::array<const char*, 20> names = {
        "Luke",   "Marianna", "Wilson",  "Annabel",  "Marshall", "Dawson",   "Anderson", "Jake",  "Ainsley", "Jacqueline",
        "Pierre", "Princess", "Ireland", "Sam",      "Maximo",   "David",    "Hannah",   "Kristin", "Lia",   "Christine"};

    std::string GetName(bool isPlayer) const;
    std::shared_ptr<Engine::Sprite> GetFlag(bool isPlayer) const;

    void SetCountryFlagsContainer(std::shared_ptr<::Game::Scripts::Models::CountryFlagsContainer> c) {
        _countryFlagsContainer = std::move(c);
    }
    // Scene data: { "CountryFlagsContainer": "Ui/CountryFlags" } (resource path of the catalogue).
    static const Engine::FieldTable<LeaderboardDatabase>& Fields();

private:
    std::shared_ptr<::Game::Scripts::Models::CountryFlagsContainer> _countryFlagsContainer;
};

} // namespace CpiTemplate::ZaltroFakeLeaderboard::Scripts
