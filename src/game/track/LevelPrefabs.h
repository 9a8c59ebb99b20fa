#pragma once
// The pieces a level's worlds are built of (vehicle, gate, coin, obstacle, pad, finish), each
// made by a small builder: its looks come from a template beside the vehicle models
// (assets/models/, written by tools/levelgen), the builder places it on the world's track and
// wires its component to the rest of the world.
#include <memory>

#include "game/track/LevelBuilder.h"
#include "platform/resources/Resources.h"

namespace Engine {
class ParticleSystem;
class SplineFollower;
class TrackSpline;
} // namespace Engine

namespace CpiTemplate::Game::Scripts {

class FinishLineController;
class MultiPlayerController;
class TrackWindow;
class WorldController;

// The pieces' templates, loaded once per level (a missing one is logged by Resources::Load and
// its piece is built without looks).
struct LevelPrefabs {
    Engine::TemplatePtr coin, bird, trafficCone, boostPad, slowPad, gateFrame, finishLine, finishBlock[2], plainBody;
    static std::shared_ptr<const LevelPrefabs> Load();
};

// What the pieces of one world share. Copied into the track window's spawners, which run while
// the world lives.
struct WorldKit {
    std::shared_ptr<const LevelPrefabs> prefabs;
    const LevelWorldStyle* style = nullptr;
    Engine::GameObject* worldGo = nullptr;
    Engine::TrackSpline* track = nullptr;
    WorldController* world = nullptr;
    TrackWindow* window = nullptr;
    int layer = 0;
    Engine::ParticleSystem* coinBurst = nullptr;
    Engine::ParticleSystem* hitBurst = nullptr;
};

namespace Prefabs {

// The world's player: its vehicle model on a follower of the track, label, camera and animation.
MultiPlayerController* Vehicle(const WorldKit& kit, const LevelData& data);
// Gate `index` of the level, with its two portals.
void Gate(const WorldKit& kit, const LevelData& data, size_t index);
// Built by the track window when it reaches the item; each returns the piece, awake.
Engine::GameObject* Coin(const WorldKit& kit, const LevelItem& item);
Engine::GameObject* Obstacle(const WorldKit& kit, const LevelItem& item);
Engine::GameObject* Pad(const WorldKit& kit, const LevelItem& item);
// The finish line at `distance` and the row of `blocks` parking blocks after it.
FinishLineController* Finish(const WorldKit& kit, const LevelData& data, float distance, int blocks,
                             MultiPlayerController* player);

// A follower placing `go` at `distance` on `track` (following it each frame when `follow`).
Engine::SplineFollower* Follow(Engine::GameObject* go, Engine::TrackSpline* track, float distance, bool follow = false);
void SetLayerRecursively(Engine::GameObject* go, int layer);

} // namespace Prefabs

} // namespace CpiTemplate::Game::Scripts
