#pragma once
// Colour helpers shared by the screens and their animations.
#include <functional>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/render/Effects.h"
#include "platform/tween/Sequence.h"

namespace Game::Scripts::Helpers {

// Colour keys of a gradient, each a colour at a time between 0 and 1, in ascending time.
struct GradientColorKey {
    Engine::Color color;
    float time = 0.0f;
};
struct Gradient {
    std::vector<GradientColorKey> colorKeys;
};

class ColorExtensions {
public:
    // The same red, green and blue with the alpha replaced.
    static Engine::Color Alpha(Engine::Color color, float alpha);

    // A sequence that runs the colour of the world-space text `target` through the colour keys of
    // `gradient` in `duration` seconds, linearly from key to key. A first key at time 0 is applied
    // at once. The sequence's target is `target` (it dies with it); the caller starts or kills it
    // (it is created playing, as every sequence).
    static Engine::SequencePtr DOGradientColor(Engine::TextMesh* target, const Gradient& gradient, float duration);
    // The same for any coloured object, read and written through `get`/`set`.
    static Engine::SequencePtr DOGradientColor(const Engine::Object* target, std::function<Engine::Color()> get,
                                               std::function<void(const Engine::Color&)> set,
                                               const Gradient& gradient, float duration);
};

} // namespace Game::Scripts::Helpers
