/*
 * Fades an image in to cover a change of scene and out again afterwards, reporting through
 * callbacks. BeginTransition switches the object on and tweens to the open colour; EndTransition
 * tweens to the closed colour and switches the object off. Both first kill a fade still running on
 * the image. The first instance awake takes the run's slot, and later ones destroy their own
 * object.
 */
#include "game/CrossfadeBehaviour.h"

#include "game/SceneFields.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Runtime.h"
#include "platform/tween/Tweens.h"

namespace Game::Scripts::Helpers {

namespace {
// The run's fader (the first one awake).
struct Fader {
    Engine::Ref<CrossfadeBehaviour> instance;
};
Engine::Ref<CrossfadeBehaviour>& FaderSlot() { return Engine::RunState<Fader>().instance; }
} // namespace

CrossfadeBehaviour* CrossfadeBehaviour::Instance() { return FaderSlot().Get(); }

Engine::Image* CrossfadeBehaviour::Image() {
    // Runs when no image is referenced yet. The image's own colour becomes the covering one, named
    // open, and the same colour with alpha 0 the closed one. If the scene data already sets
    // _image, this is skipped and the colour fields stand as they are.
    if (!_image) {
        if (auto* own = GetComponent<Engine::Image>()) {
            _image = Engine::Ref<Engine::Image>(own);
            _openColor = own->color();
            _closeColor = Engine::Color(_openColor.r, _openColor.g, _openColor.b, 0);
        }
    }
    return _image.Get();
}

void CrossfadeBehaviour::Awake() {
    // The object hides itself at start, except when Awake runs as part of a transition that has
    // just switched it on.
    if (!_triggered) gameObject()->SetActive(false);
    if (!FaderSlot()) FaderSlot() = Engine::Ref<CrossfadeBehaviour>(this);
    else Engine::Destroy(gameObject());
}

void CrossfadeBehaviour::OnDestroy() {
    // A duplicate destroyed in Awake must not empty the slot that the first instance holds.
    if (FaderSlot().Get() == this) FaderSlot().Reset();
}

void CrossfadeBehaviour::KillRunningFade() {
    Engine::Image* image = Image();
    if (image && Engine::Tween::IsTweening(image)) Engine::Tween::Kill(image, true);
}

void CrossfadeBehaviour::BeginTransition(std::function<void()> transitionActiveCallback) {
    Engine::Debug::Log("Begin TRANSITION");
    KillRunningFade();
    Engine::Image* image = Image();
    // The fade in starts from the closed colour even if the image was left partly covering.
    if (image) image->SetColor(_closeColor);
    // Must precede SetActive: if activation runs Awake, the flag is what keeps Awake from
    // switching the object off again.
    _triggered = true;
    gameObject()->SetActive(true);
    if (!image) {
        // A curtain without an image covers nothing; the flow goes on at once.
        if (transitionActiveCallback) transitionActiveCallback();
        return;
    }
    // The tween's lambdas go through this reference, so a step after the image is gone does
    // nothing instead of using a dangling pointer.
    Engine::Ref<Engine::Image> ref(image);
    Engine::Tweens::DOColor(
        image, [ref] { return ref ? ref->color() : Engine::Color(); },
        [ref](const Engine::Color& c) { if (ref) ref->SetColor(c); }, _openColor, CrossfadeIn)
        ->SetEase(Engine::Ease::Linear)
        ->SetUpdate(true)
        ->OnComplete([cb = std::move(transitionActiveCallback)] { if (cb) cb(); });
}

void CrossfadeBehaviour::EndTransition(std::function<void()> transitionCompleteCallback) {
    Engine::Debug::Log("End TRANSITION");
    KillRunningFade();
    Engine::Image* image = Image();
    Engine::Ref<CrossfadeBehaviour> self(this);
    // The component is held by reference, not by a bare this: if it is gone when the fade ends,
    // the hiding is skipped but the caller's callback still runs.
    auto finish = [self, cb = std::move(transitionCompleteCallback)] {
        if (self) self->gameObject()->SetActive(false);
        if (cb) cb();
    };
    if (!image) {
        finish();
        return;
    }
    Engine::Ref<Engine::Image> ref(image);
    // The duration shrinks with the alpha still to fade: with CrossfadeOut at 0.4, an image at
    // alpha 0.5 takes 0.2 seconds, so a partly covering image fades at the same speed as a full
    // one.
    Engine::Tweens::DOColor(
        image, [ref] { return ref ? ref->color() : Engine::Color(); },
        [ref](const Engine::Color& c) { if (ref) ref->SetColor(c); }, _closeColor, CrossfadeOut * image->color().a)
        ->SetEase(Engine::Ease::Linear)
        ->SetUpdate(true)
        ->OnComplete(std::move(finish));
}

const Engine::FieldTable<CrossfadeBehaviour>& CrossfadeBehaviour::Fields() {
    static const auto table = Engine::FieldTable<CrossfadeBehaviour>()
                                  .Value("CrossfadeIn", &CrossfadeBehaviour::CrossfadeIn)
                                  .Value("CrossfadeOut", &CrossfadeBehaviour::CrossfadeOut)
                                  .Value("_openColor", &CrossfadeBehaviour::_openColor)
                                  .Value("_closeColor", &CrossfadeBehaviour::_closeColor)
                                  .Ref("_image", &CrossfadeBehaviour::_image);
    return table;
}

} // namespace Game::Scripts::Helpers
