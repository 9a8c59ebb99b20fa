#pragma once
// The reference GM service's configuration: one JSON file with every game the service knows.
//
// {
//   "basePath": "",                       // endpoints live at <basePath>/<endpoint>
//   "games": [{
//     "gameId": 1001, "name": "gaterunner", "secretKey": "...",
//     "minClientVersion": 1.0,             // written into the game settings the client receives
//     "gameSettings": { "trackProgress": true, "liveTuneEnabled": true, ... },
//     "settings": { "anyRemoteKey": 3 },   // remote settings, sent as JSON text
//     "abTests": [{ "abTestId": 1, "groups": [{"group": 0, "weight": 50}, {"group": 1, "weight": 50}] }],
//     "qualitySetting": 8                  // optional prescribed starting quality (1-10)
//   }]
// }
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace GmService {

struct AbGroup {
    int group = 0;
    double weight = 0;
};

struct AbTest {
    int abTestId = 0;
    std::vector<AbGroup> groups;  // weights > 0; a player draws one group with probability ∝ weight
};

struct GameConfig {
    int64_t gameId = 0;
    std::string name;
    std::string secretKey;              // never logged
    nlohmann::json gameSettings;        // object; includes minClientVersion when configured
    nlohmann::json settings;            // object
    std::vector<AbTest> abTests;        // the first one is assigned at the handshake
    std::optional<int> qualitySetting;
    std::string gameSettingsText;       // the JSON texts sent in the handshake
    std::string settingsText;
};

struct GmConfig {
    std::string basePath;  // "" or "/something" without a trailing slash
    std::vector<GameConfig> games;

    const GameConfig* Find(int64_t gameId) const;

    // Validates and normalises; on failure returns nothing and sets `error`.
    static std::optional<GmConfig> FromJson(const nlohmann::json& j, std::string& error);
    static std::optional<GmConfig> Load(const std::string& path, std::string& error);
};

} // namespace GmService
