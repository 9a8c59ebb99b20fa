/*
 * Replaces a colour's alpha and builds colour sequences from gradient keys. The text overload only
 * wraps its target in a getter and a setter; the general one appends a linear tween for each key
 * that it does not apply at once.
 */
#include "screens/ColorExtensions.h"

#include <algorithm>

#include "platform/tween/Tweens.h"

namespace Game::Scripts::Helpers {

Engine::Color ColorExtensions::Alpha(Engine::Color color, float alpha) {
    color.a = alpha;
    return color;
}

Engine::SequencePtr ColorExtensions::DOGradientColor(Engine::TextMesh* target, const Gradient& gradient, float duration) {
    // Once the text is gone, reading yields a default colour and writing does nothing.
    Engine::Ref<Engine::TextMesh> text(target);
    return DOGradientColor(
        target, [text] { return text ? text->color() : Engine::Color(); },
        [text](const Engine::Color& c) {
            if (text) text->SetColor(c);
        },
        gradient, duration);
}

Engine::SequencePtr ColorExtensions::DOGradientColor(const Engine::Object* target, std::function<Engine::Color()> get,
                                                     std::function<void(const Engine::Color&)> set,
                                                     const Gradient& gradient, float duration) {
    Engine::SequencePtr sequence = Engine::Sequence::Create();
    float length = 0.0f; // what the sequence holds so far
    const auto& keys = gradient.colorKeys;
    // With keys at 0, 0.25 and 1 and a duration of 4, the first is set at once, the second takes 1
    // second and the last the remaining 3. A last key that gets a tween takes the remainder
    // whatever its own time.
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i == 0 && keys[i].time <= 0.0f) {
            set(keys[i].color);
            continue;
        }
        float step;
        if (i + 1 == keys.size()) step = duration - length;
        else if (i == 0) step = keys[i].time * duration;
        else step = (keys[i].time - keys[i - 1].time) * duration;
        step = std::max(step, 0.0f); // keys out of order must not make a negative step
        sequence->Append(Engine::Tweens::DOColor(target, get, set, keys[i].color, step)->SetEase(Engine::Ease::Linear));
        length += step;
    }
    sequence->SetTarget(target);
    return sequence;
}

} // namespace Game::Scripts::Helpers
