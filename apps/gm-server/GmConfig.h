#pragma once
// The reference GM service's configuration: one JSON file with every game the service knows.
//
// {
//   "basePath": "",                       // endpoints live at <basePath>/<endpoint>
//   "allowedOrigins": ["http://127.0.0.1:8080"],  // web pages that may call the endpoints (CORS)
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
    // Origins ("scheme://host[:port]", compared exactly) of the web builds whose pages may call
    // the endpoints: their CORS preflight is answered and their answers carry
    // Access-Control-Allow-Origin. Any other origin sees the service as before.
    std::vector<std::string> allowedOrigins;
    std::vector<GameConfig> games;

    bool AllowsOrigin(const std::string& origin) const;

    const GameConfig* Find(int64_t gameId) const;

    // Validates and normalises; on failure returns nothing and sets `error`.
    static std::optional<GmConfig> FromJson(const nlohmann::json& j, std::string& error);
    static std::optional<GmConfig> Load(const std::string& path, std::string& error);
};

} // namespace GmService
