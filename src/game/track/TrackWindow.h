#pragma once
// Keeps only the stretch of a world's track around its player alive. Coins, obstacles and pads are
// created when they come into range ahead of the vehicle and removed once left behind (vehicles
// only drive forward, so they are never met again); fixed objects such as the finish are switched
// on and off with the range. Six worlds of a long level stay cheap to simulate and to cull.
#include <functional>
#include <vector>

#include "platform/core/Component.h"

namespace Engine {
class SplineFollower;
}

namespace CpiTemplate::Game::Scripts {

class TrackWindow : public Engine::Component {
public:
    float behind = 8.f;   // track units kept behind the player
    float ahead = 85.f;   // and ahead of it
    float interval = 0.25f;

    Engine::Ref<Engine::SplineFollower> player;
    // An object at a fixed track distance, active while in range. `reachAhead` and `reachBehind`
    // widen the range for this object (gates are seen from further); `onShown` runs after each
    // activation.
    void Add(Engine::GameObject* go, float distance, float reachAhead = 0, float reachBehind = 0,
             std::function<void(Engine::GameObject*)> onShown = nullptr);
    // An object made by `spawn` when `distance` comes into range, destroyed once it is behind.
    void AddSpawner(float distance, std::function<Engine::GameObject*()> spawn);
    // Room for `n` more objects, so that a long level's list is not grown by doubling.
    void Reserve(size_t n) { _entries.reserve(_entries.size() + n); }
    // Applies the window now (also done every `interval` seconds).
    void Refresh();
    int ActiveCount() const;

    void Update() override;

private:
    struct Entry {
        Engine::Ref<Engine::GameObject> go;
        float distance;
        std::function<Engine::GameObject*()> spawn; // empty for fixed objects
        bool spawned = false;
        float reachAhead = 0, reachBehind = 0;
        std::function<void(Engine::GameObject*)> onShown;
    };
    std::vector<Entry> _entries;
    float _wait = 0;
};

} // namespace CpiTemplate::Game::Scripts
