#include "screens/ColorExtensions.h"

namespace Game::Scripts::Helpers {

Engine::Color ColorExtensions::Alpha(Engine::Color color, float alpha) {
    color.a = alpha;
    return color;
}

} // namespace Game::Scripts::Helpers
