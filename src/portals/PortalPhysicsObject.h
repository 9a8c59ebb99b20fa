#pragma once
// A loose object with a rigid body (a cone near a gate) that can be knocked through a portal's
// trigger. Each one tints its graphics with the next colour of its list; the index is shared by
// all of them, so successive objects cycle through the colours.
//
// Level data: component "PortalPhysicsObject" with "graphicsObject", "force" and
// "colors" ([[r, g, b] or [r, g, b, a], ...]).
#include <vector>

#include "platform/core/Math.h"
#include "portals/PortalTraveller.h"
#include "util/RuntimeReset.h"

namespace Engine {
class Rigidbody;
}

class PortalPhysicsObject : public PortalTraveller {
    struct ColourIndex {
        int value = 0;
    };
    static int& IndexOfRun() { return Engine::RunState<ColourIndex>().value; }

public:
    float force = 10.f;
    Engine::Ref<Engine::Rigidbody> rigidbody;
    std::vector<Engine::Color> colors;   // scene data
    // Index of the next colour, shared by every instance of a run (Engine::RunState).
    static inline const ZaltroUtils::RunRef<int> i{&IndexOfRun};

    void Awake() override;
    static const Engine::FieldTable<PortalPhysicsObject>& Fields();
};
