/*
 * Limits a float to the range between two edges given in either order; a NaN value comes back
 * unchanged.
 */
#include "screens/NumberExtensions.h"

#include <algorithm>

namespace Game::Scripts::Helpers {

float NumberExtensions::Clamp(float value, float edge1, float edge2) {
    const float lo = std::min(edge1, edge2);
    const float hi = std::max(edge1, edge2);
    return value < lo ? lo : (value > hi ? hi : value);
}

} // namespace Game::Scripts::Helpers
