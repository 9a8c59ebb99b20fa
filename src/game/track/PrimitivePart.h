#pragma once
// One piece of a model made of the engine's primitive shapes, for model templates written as data:
//   { "name": "Body", "position": [0, 0.5, 0], "scale": [1, 0.5, 2],
//     "components": [ { "type": "PrimitivePart", "shape": "Cube", "color": [0.1, 0.2, 0.8] } ] }
// shape: "Cube", "Sphere", "Cylinder", "Plane" or "Quad"; color: [r, g, b(, a)];
// shader (optional): "Standard" (lit, the default) or "Unlit/Color" (lamps, glow).
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/resources/ComponentRegistry.h"

namespace CpiTemplate::Game::Scripts {

class PrimitivePart : public Engine::Component {
public:
    std::string shape = "Cube";
    Engine::Color color = Engine::Color::White();
    std::string shader = "Standard";

    // Adds the mesh filter and renderer of the shape to `go`.
    static void Build(Engine::GameObject* go, const std::string& shape, const Engine::Color& color,
                      const std::string& shader = "Standard");

    void Awake() override;
    static const Engine::FieldTable<PrimitivePart>& Fields();
};

} // namespace CpiTemplate::Game::Scripts
