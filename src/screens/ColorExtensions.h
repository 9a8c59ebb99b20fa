#pragma once
// Colour helpers shared by the screens and their animations.
#include "platform/core/Math.h"

namespace Game::Scripts::Helpers {

class ColorExtensions {
public:
    // The same red, green and blue with the alpha replaced.
    static Engine::Color Alpha(Engine::Color color, float alpha);
};

} // namespace Game::Scripts::Helpers
