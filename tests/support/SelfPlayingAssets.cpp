/*
 * Builds an assets folder in `dir` by linking the source assets and writing a generated level file
 * for each name in the level list of the main scene. The names come from the InGameController
 * components found in Main.json, and the caller can receive them through `levelNames`.
 */
#include "support/SelfPlayingAssets.h"

#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/resources/ComponentRegistry.h"
#include "support/StraightTrackLevel.h"

namespace Engine::Testing {

std::filesystem::path SelfPlayingAssets(const std::filesystem::path& dir, std::vector<std::string>* levelNames) {
    // The levels below name the harness's own level body (it registers itself; naming its field
    // table links its file in).
    (void)::Game::Scripts::Controllers::StraightTrackLevel::Fields();
    const std::filesystem::path source = GR_SOURCE_ASSETS_DIR;
    std::filesystem::create_directories(dir / "levels");
    // These are links, not copies: a write through them changes the source assets. "levels" is
    // left out because a real directory of that name was made above.
    for (auto& entry : std::filesystem::directory_iterator(source))
        if (entry.path().filename() != "levels")
            std::filesystem::create_directory_symlink(entry.path(), dir / entry.path().filename());
    std::ifstream sceneFile(source / "scenes" / "Main.json");
    // With exceptions off, a missing or malformed scene yields a value that is not an object, so
    // no levels are written.
    auto scene = nlohmann::ordered_json::parse(sceneFile, nullptr, false);
    std::vector<std::string> names;
    if (scene.is_object())
        for (auto& object : scene["objects"])
            for (auto& component : object.value("components", nlohmann::ordered_json::array()))
                if (component.value("type", "") == "InGameController")
                    for (auto& name : component["_levelList"]) names.push_back(name.get<std::string>());
    // The name "7" gives levels/Level_7.json, whose 50 m at 16 m/s take a little over 3 s.
    for (auto& name : names)
        std::ofstream(dir / "levels" / ("Level_" + name + ".json"))
            << R"({ "name": "Level_)" << name << R"(", "components": [ { "type": "LevelBehaviour" },
                 { "type": "StraightTrackLevel", "Length": 50, "Speed": 16, "WinChance": 0.75, "CompleteDelay": 1.0 } ] })";
    if (levelNames) *levelNames = names;
    return dir;
}

} // namespace Engine::Testing
