#pragma once
// Builds a level's worlds from its level file, so that a level is data: one track shape, the gates,
// coins, obstacles, pads and finish, and the look and vehicle of each world. Every world gets the
// same track, placed side by side `worldSpacing` units apart along X (far beyond the cameras' far
// plane, so that a world is only ever seen through a portal).
//
// The level file (assets/levels/Level_<name>.json) is a template whose root carries the level and
// this builder; the format is described in assets/levels/README.md. Each world's pieces are made
// by the prefab builders of LevelPrefabs.h, their looks templates beside the vehicle models.
#include <string>
#include <vector>

#include "game/Worlds.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/resources/ComponentRegistry.h"

namespace CpiTemplate::Game::Scripts {

class MultiWorldController;

struct LevelWorldStyle {
    Worlds world = Worlds::Cop;
    float speed = 10;
    Engine::Color skyTop{0.3f, 0.5f, 0.9f, 1}, skyBottom{0.8f, 0.9f, 1, 1};
    Engine::Color ground{0.3f, 0.6f, 0.3f, 1}, road{0.25f, 0.25f, 0.28f, 1};
    std::string model; // template path of the world's vehicle model ("Models/Cop")
};

struct LevelItem {
    float distance = 0;
    float x = 0;
    int kind = 0; // obstacle type or pad coefficient
};

struct LevelData {
    Worlds startWorld = Worlds::Cop;
    float worldSpacing = 2000;
    std::vector<Engine::Vector3> track;
    std::vector<LevelItem> gates; // kind unused; x unused
    std::vector<float> gateOverrideDistance;
    std::vector<LevelItem> coins, obstacles, pads;
    float finishDistance = -1; // < 0: track length - 40
    int finishBlocks = 0;      // 0: enough for the largest parade
    float boostDecay = 0.6f;
    float inputSensitivity = 200;
    std::vector<LevelWorldStyle> worlds;
    // Reads the builder's fields; false with a reason when the level cannot be built.
    static bool FromJson(const Engine::Json& f, LevelData& out, std::string* error);
};

class LevelBuilder : public Engine::Component {
public:
    const LevelData& Data() const { return _data; }
    // False when the level file's fields could not be read (the error was logged): nothing is built.
    bool IsValid() const { return _valid; }
    MultiWorldController* Worlds() const;

    void Awake() override;
    static const Engine::FieldTable<LevelBuilder>& Fields();

    // Builds the worlds of `data` below `parent` (each inactive until everything is wired), puts
    // the MultiWorldController on `parent` (on a new "Worlds" object without one) and returns
    // that object.
    static Engine::GameObject* Build(const LevelData& data, Engine::Transform* parent);
    // Adds what the worlds need from the scene when it is missing: the input surface (an input
    // controller on a full-screen invisible catcher) and, on the main camera, the camera brain
    // and the portal renderer.
    static void EnsureSceneRig();

private:
    void ReadLevel(const Engine::Json& fields, Engine::TemplateContext& ctx);
    LevelData _data;
    bool _valid = false;
    Engine::Ref<MultiWorldController> _worlds;
};

} // namespace CpiTemplate::Game::Scripts
