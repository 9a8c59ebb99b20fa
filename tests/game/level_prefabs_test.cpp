/*
 * Builds a level from a scratch copy of the model templates in which the coin is edited and the
 * cone deleted, then checks what each piece became. The assets root is pointed at the copy before
 * the rig creates the level, and it is reset only after the rig is gone, so the pieces see the
 * altered templates for their whole life.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "GameplayRig.h"
#include "game/track/TrackObjects.h"
#include "platform/core/Debug.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "platform/resources/Resources.h"

using namespace GameplayTest;

namespace {
// Searches inactive objects too and gives null when the world holds no such component, so the
// result is asserted before use.
template <class T>
T* First(WorldController* w) {
    auto all = w->gameObject()->GetComponentsInChildren<T>(true);
    return all.empty() ? nullptr : all.front();
}
} // namespace

// The pieces' looks are data: a changed template changes the piece, a missing one costs the piece
// only its looks (logged), never its place or its part in the game.
TEST(LevelPrefabs, APieceLooksAsItsTemplateSaysAndWithoutOneItIsStillThere) {
    const auto assets = Engine::Testing::MakeScratchDir("gr-prefabs");
    std::filesystem::copy(std::filesystem::path(GR_SOURCE_ASSETS_DIR) / "models", assets / "models");
    {
        std::ifstream in(assets / "models" / "Coin.json");
        auto coin = nlohmann::ordered_json::parse(in);
        coin["position"] = {0, 0.9, 0};
        coin["children"][0]["components"][0]["color"] = {0, 0, 1}; // the disc inside the coin's group
        std::ofstream(assets / "models" / "Coin.json") << coin.dump();
    }
    std::filesystem::remove(assets / "models" / "TrafficCone.json");
    Resources::SetAssetsRoot(assets);

    // Capturing starts before the rig exists, because the missing cone template is reported when
    // the level asks for it.
    LogCapture log;
    LevelData data = StraightLevel(400, {});
    data.coins.push_back(LevelItem{50, 0, 0});
    // The 1 is the sideways place, which XAxis() must still report although the cone has no model.
    data.obstacles.push_back(LevelItem{60, 1, static_cast<int>(ObstacleType::TrafficCone)});
    {
        Rig rig(data);
        WorldController* world = rig.Active();
        auto* coin = First<MoneyController>(world);
        ASSERT_NE(coin, nullptr);
        ASSERT_TRUE(coin->_moneyTransform);
        EXPECT_EQ(coin->_moneyTransform->gameObject()->Name(), "CoinModel");
        EXPECT_NEAR(coin->_moneyTransform->localPosition().y, 0.9f, 0.05f) << "the template's height (it floats a little)";
        auto* renderer = coin->_moneyTransform->gameObject()->GetComponentInChildren<MeshRenderer>();
        ASSERT_NE(renderer, nullptr);
        EXPECT_EQ(renderer->sharedMaterial()->color(), Color(0, 0, 1, 1));

        auto* cone = First<ObstacleController>(world);
        ASSERT_NE(cone, nullptr);
        EXPECT_EQ(cone->Type(), ObstacleType::TrafficCone);
        EXPECT_FALSE(cone->_modelTransform);
        EXPECT_EQ(cone->XAxis(), 1.f);
        EXPECT_EQ(log.Count(LogType::Error, "Resource 'Models/TrafficCone' not found"), 1);
    }
    Resources::SetAssetsRoot({});
    std::filesystem::remove_all(assets);
}
