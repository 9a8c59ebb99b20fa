#pragma once
// The full-screen fade curtain between levels: BeginTransition fades it in and reports when the
// screen is covered, EndTransition fades it out and hides it. Both run on unscaled time.
//
// Scene fields: "CrossfadeIn", "CrossfadeOut" (seconds), "_image" (path of the curtain image; when
// empty, the image on the curtain's own object with its authored colour as the open colour),
// "_openColor", "_closeColor" ([r, g, b, a], used with an explicit image).
#include <functional>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/ui/Graphic.h"

namespace Game::Scripts::Helpers {

class CrossfadeBehaviour : public Engine::Component {
public:
    // The first curtain created; later ones destroy themselves. Null before one exists.
    static CrossfadeBehaviour* Instance();

    // Fades in over CrossfadeIn seconds; `transitionActiveCallback` runs when the screen is covered.
    // A fade still running is completed first (its callback runs now).
    void BeginTransition(std::function<void()> transitionActiveCallback = nullptr);
    // Fades out over CrossfadeOut × the current alpha; `transitionCompleteCallback` runs once the
    // curtain is hidden.
    void EndTransition(std::function<void()> transitionCompleteCallback = nullptr);

    Engine::Image* Image();
    bool triggered() const { return _triggered; }

    float CrossfadeIn = 0.5f;
    float CrossfadeOut = 0.5f;

    void Awake() override;
    void OnDestroy() override;
    static const Engine::FieldTable<CrossfadeBehaviour>& Fields();

    Engine::Ref<Engine::Image> _image;
    Engine::Color _openColor = Engine::Color::Black();
    Engine::Color _closeColor = Engine::Color(0, 0, 0, 0);

private:
    void KillRunningFade();
    bool _triggered = false;
};

} // namespace Game::Scripts::Helpers
