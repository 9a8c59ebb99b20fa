#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "game/GameComponents.h"
#include "game/GameplayComponents.h"
#include "platform/resources/ComponentRegistry.h"
#include "screens/gameover/EndLevelComponents.h"
#include "screens/hud/HudComponents.h"
#include "screens/template/TemplateComponents.h"
#include "screens/tutorials/TutorialComponents.h"

namespace {

using Engine::Json;

void RegisterAll() {
    Game::Scripts::Controllers::RegisterGameComponents();
    Game::Scripts::Views::RegisterHudComponents();
    Game::Scripts::Views::RegisterEndLevelComponents();
    Game::Scripts::Views::RegisterTutorialComponents();
    Game::ZaltroTemplates::RegisterTemplateComponents();
    CpiTemplate::Game::Scripts::RegisterGameplayComponents();
}

// Every component type named anywhere in a JSON document.
void CollectTypes(const Json& node, std::set<std::string>& out) {
    if (node.is_object()) {
        if (auto cs = node.find("components"); cs != node.end() && cs->is_array())
            for (const Json& c : *cs)
                if (c.is_object() && c.contains("type") && c["type"].is_string()) out.insert(c["type"].get<std::string>());
        for (const auto& [key, value] : node.items()) CollectTypes(value, out);
    } else if (node.is_array()) {
        for (const Json& v : node) CollectTypes(v, out);
    }
}

} // namespace

// The game's start-up registers each name once, however often the registration functions run,
// and every component type the shipped scene, levels, models and screens name is registered.
TEST(ComponentRegistrations, EachShippedTypeIsRegisteredOnce) {
    RegisterAll();
    RegisterAll();
    EXPECT_TRUE(Engine::ComponentRegistry::DuplicateRegistrations().empty())
        << "first twice: " << Engine::ComponentRegistry::DuplicateRegistrations().front();

    std::set<std::string> types;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(GR_SOURCE_ASSETS_DIR)) {
        if (entry.path().extension() != ".json") continue;
        std::ifstream in(entry.path());
        Json doc = Json::parse(in, nullptr, false, /*ignore_comments=*/true);
        ASSERT_FALSE(doc.is_discarded()) << entry.path();
        CollectTypes(doc, types);
    }
    // The walk reached the levels, the vehicle models and the first scene.
    for (const char* shipped : {"LevelBuilder", "PrimitivePart", "InGameController"}) ASSERT_TRUE(types.count(shipped)) << shipped;
    for (const std::string& type : types) EXPECT_TRUE(Engine::ComponentRegistry::IsRegistered(type)) << type;
}
