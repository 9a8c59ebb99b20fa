/*
 * Builds a complete game session in code, plays one level with the bot and reports how it ended; a
 * second function reads the list of levels from the main scene file. The steps of a play build on
 * each other: component types are registered, the runtime and preferences opened, the random seed
 * set, and only then are camera, level and bot created. Frames then run until the level reports
 * its end or the clock passes the limit.
 */
#include "LevelTrial.h"

#include <fstream>

#include "game/GameComponents.h"
#include "game/GameplayComponents.h"
#include "game/LevelBehaviour.h"
#include "game/PlayerData.h"
#include "game/PlayerStats.h"
#include "game/autoplay/AutoplayBot.h"
#include "platform/app/Random.h"
#include "platform/core/GameObject.h"
#include "platform/core/Runtime.h"
#include "platform/json/Json.h"
#include "platform/prefs/ProtectedPrefs.h"
#include "platform/render/Camera.h"
#include "platform/resources/Resources.h"
#include "platform/time/Time.h"

namespace GateRunnerTools {

using ::Game::Scripts::Controllers::LevelBehaviour;

TrialResult PlayLevel(const std::string& levelPath, const TrialOptions& options, const std::filesystem::path& dataDir) {
    TrialResult result;
    ::Game::Scripts::Controllers::RegisterGameComponents();
    CpiTemplate::Game::Scripts::RegisterGameplayComponents();
    auto clock = std::make_unique<Engine::ManualClock>(options.frameDt);
    // Kept because the runtime takes over the clock in the next line; the pointer is valid as long
    // as the runtime lives.
    Engine::ManualClock* time = clock.get();
    Engine::Runtime runtime(std::move(clock));
    // Early returns give the default result with 0 seconds, whereas a play that timed out is also
    // unfinished but carries its clock time.
    if (!Engine::ProtectedPrefs::Open(dataDir)) return result;
    Plugins::KelStats::PlayerStats::Initialize(::Game::Scripts::Models::PlayerData::Stats());
    // Seeded before the level exists, so draws made while it is created follow the seed too.
    Engine::Random::InitState(options.seed);

    auto* camera = Engine::CreateGameObject("Main Camera");
    camera->SetTag("MainCamera");
    camera->AddComponent<Engine::Camera>();
    Engine::TemplatePtr level = Engine::Resources::Load(levelPath);
    if (!level || !Engine::Resources::Instantiate(level)) return result;

    bool ended = false;
    // The handler refers to locals of this function, so it must be unsubscribed before they go
    // away.
    auto token = LevelBehaviour::Completed.Subscribe([&](bool won) {
        ended = true;
        result.won = won;
    });
    CpiTemplate::Game::Scripts::AutoplayBot::Install()->SetSkill(options.skill);
    while (!ended && time->Seconds() < options.timeLimit) runtime.Frame();
    LevelBehaviour::Completed.Unsubscribe(token);
    result.finished = ended;
    result.seconds = time->Seconds();
    return result;
}

std::vector<std::string> ShippedLevelNames(const std::filesystem::path& assetsRoot) {
    std::ifstream in(assetsRoot / "scenes" / "Main.json");
    // With exceptions off, a missing or malformed file gives a discarded value, which is not an
    // object and so yields an empty list.
    auto scene = nlohmann::ordered_json::parse(in, nullptr, false);
    std::vector<std::string> names;
    if (!scene.is_object()) return names;
    // Absent members fall back to empty arrays and are passed over; names keep their order in the
    // file.
    for (auto& object : scene.value("objects", nlohmann::ordered_json::array()))
        for (auto& component : object.value("components", nlohmann::ordered_json::array()))
            if (component.value("type", "") == "InGameController")
                for (auto& name : component.value("_levelList", nlohmann::ordered_json::array()))
                    if (name.is_string()) names.push_back(name.get<std::string>());
    return names;
}

} // namespace GateRunnerTools
