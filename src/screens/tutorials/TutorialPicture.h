#pragma once
// Paints the hints' pictures at load time, so the game ships no image files for them: a pointing
// hand, or the soft circle that swells under the hand of the hold hint. Sits beside an Image and
// gives it the picture when the object wakes; hint pictures never catch touches (the input surface
// below them must get every press), so the Image's raycast target is switched off.
//
// Scene fields:
//   { "type": "TutorialPicture", "shape": "hand" | "circle", "size": 128,
//     "fill": "#FFFFFF", "outline": "#222222" }
// Colours are "#RRGGBB" or "#RRGGBBAA". Equal descriptions share one texture within a run.
#include <memory>
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/resources/ComponentRegistry.h"

namespace Engine {
class Texture2D;
}

namespace Game::Scripts::Views {

class TutorialPicture : public Engine::Component {
public:
    enum class Shape { Hand, Circle };

    Shape shape = Shape::Hand;
    int size = 128;                                  // pixels per side, 8..512
    Engine::Color fill{1.f, 0.86f, 0.72f, 1.f};      // skin (hand) or disc colour (circle)
    Engine::Color outline{0.15f, 0.1f, 0.08f, 1.f};  // hand contour; the circle's rim

    // The picture for these settings (cached per run).
    static std::shared_ptr<Engine::Texture2D> Paint(Shape shape, int size, Engine::Color fill, Engine::Color outline);
    // "#RRGGBB" / "#RRGGBBAA" into `out`; false (and `out` untouched) otherwise.
    static bool ParseColor(const std::string& text, Engine::Color& out);

    void Awake() override;
    static const Engine::FieldTable<TutorialPicture>& Fields();
};

} // namespace Game::Scripts::Views
