#pragma once
// Celebration confetti: Launch() sets every enabled emitter set playing its batches of particle
// systems in order, each after its own delay (scaled game time).
//
// Scene fields: "_batches": [ { "Confettis": ["path/to/ParticleSystem", ...], "Delay": 0.2 }, ... ],
// "_delayAfterSequence": seconds waited after the last batch before LaunchEnd.
#include <vector>

#include "platform/core/Component.h"
#include "platform/render/Effects.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/routines/Routine.h"
#include "util/RuntimeReset.h"

namespace Game::Scripts::Helpers {

struct ConfettiBatch {
    std::vector<Engine::Ref<Engine::ParticleSystem>> Confettis;
    float Delay = 0;
    static const Engine::FieldTable<ConfettiBatch>& Fields();
};

class ConfettiBehaviour : public Engine::Component {
public:
    static inline ZaltroUtils::StaticEvent<> LaunchBegin;
    static inline ZaltroUtils::StaticEvent<> LaunchEnd;
    // True when some emitter listens for a launch.
    static bool SceneHasConfetti() { return LaunchBegin.HasSubscribers(); }

    // Raises LaunchBegin if anybody listens.
    static void Launch();

    // Restarts this emitter set's sequence.
    void OnLaunchBegin();

    void OnEnable() override;
    void OnDisable() override;
    static const Engine::FieldTable<ConfettiBehaviour>& Fields();

    std::vector<ConfettiBatch> _batches;
    float _delayAfterSequence = 0;

private:
    Engine::Routine LaunchConfettis();
    Engine::CoroutineHandle _confettiRoutine;
};

} // namespace Game::Scripts::Helpers
