#pragma once
// On the main camera: renders the level's portals each frame, just before the main camera culls
// the scene (every portal's view first, then every portal's screen protection).
//
// The level hands over its portals with GetPortals(list) once they are linked, and takes them
// back with ResetPortals() when it ends. Until then nothing is rendered.
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Event.h"

namespace Core {

class Portal;

class MainCamera : public Engine::Component {
public:
    // Forgets every portal.
    void ResetPortals();
    // Reset, then adopt `portals` (rendered in this order).
    void GetPortals(const std::vector<Portal*>& portals);
    const std::vector<Engine::Ref<Portal>>& portals() const { return _portals; }

    // What runs before the main camera culls.
    void OnPreCull();

    void OnEnable() override;
    void OnDisable() override;

private:
    // Which portals may cut their view pass to the player's view of the linked screen (see Portal).
    void DecideViewClips();

    std::vector<Engine::Ref<Portal>> _portals;
    std::vector<int> _seeingCameras; // culling masks of the cameras that may render this frame
    Engine::EventToken _preCullToken = 0;
};

} // namespace Core
