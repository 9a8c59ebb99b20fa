#pragma once
// Small number helpers shared by the screens.
namespace Game::Scripts::Helpers {

class NumberExtensions {
public:
    // `value` limited to the interval between the two edges, whichever is smaller being the lower
    // bound: Clamp(12, 10, 0) is 10, Clamp(5, 10, 0) is 5.
    static float Clamp(float value, float edge1, float edge2);
};

} // namespace Game::Scripts::Helpers
