#pragma once
// Keeps only the stretch of a world's track around its player alive: the coins, obstacles and pads
// from a little behind the vehicle to far ahead are active, the rest waits inactive (one not yet
// reached is created when it comes into range; one left behind is never met again, since vehicles
// only drive forward). Six worlds of a long level stay cheap to simulate and to cull this way.
#include <vector>

#include "platform/core/Component.h"

namespace Engine {
class SplineFollower;
}

namespace CpiTemplate::Game::Scripts {

class TrackWindow : public Engine::Component {
public:
    float behind = 15.f;  // track units kept behind the player
    float ahead = 160.f;  // and ahead of it
    float interval = 0.25f;

    Engine::Ref<Engine::SplineFollower> player;
    // Objects and their fixed track distances.
    void Add(Engine::GameObject* go, float distance);
    // Applies the window now (also done every `interval` seconds).
    void Refresh();
    int ActiveCount() const;

    void Update() override;

private:
    struct Entry { Engine::Ref<Engine::GameObject> go; float distance; };
    std::vector<Entry> _entries;
    float _wait = 0;
};

} // namespace CpiTemplate::Game::Scripts
