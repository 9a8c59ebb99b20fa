/*
 * Plays batches of particle systems one after another in a coroutine. Components subscribe to
 * LaunchBegin while enabled, so one Launch starts the sequence of each, and each raises LaunchEnd
 * when its own sequence is over.
 */
#include "game/ConfettiBehaviour.h"

#include "game/SceneFields.h"

namespace Game::Scripts::Helpers {

void ConfettiBehaviour::Launch() {
    if (LaunchBegin.HasSubscribers()) LaunchBegin.Raise();
}

void ConfettiBehaviour::OnEnable() { LaunchBegin.Subscribe(this, &ConfettiBehaviour::OnLaunchBegin); }

void ConfettiBehaviour::OnDisable() { LaunchBegin.Unsubscribe(this, &ConfettiBehaviour::OnLaunchBegin); }

void ConfettiBehaviour::OnLaunchBegin() {
    // A relaunch replaces the running sequence instead of overlapping it; the stopped one does not
    // get to raise LaunchEnd.
    if (_confettiRoutine) StopCoroutine(_confettiRoutine);
    _confettiRoutine = StartCoroutine(LaunchConfettis());
}

Engine::Routine ConfettiBehaviour::LaunchConfettis() {
    for (size_t i = 0; i < _batches.size(); ++i) {
        // Delays add up: 0.5 and 0.2 start the second batch 0.7 seconds after launch. A delay of
        // 0.01 or less does not yield at all, so that batch starts together with the one before.
        if (_batches[i].Delay > 0.01f) co_yield Engine::WaitForSeconds(_batches[i].Delay);
        for (auto& confetti : _batches[i].Confettis) {
            if (!confetti) continue;
            // Stop and Clear remove particles left from an earlier launch, so Play starts from an
            // empty system.
            confetti->Stop();
            confetti->Clear();
            confetti->Play();
        }
    }
    if (_delayAfterSequence > 0.01f) co_yield Engine::WaitForSeconds(_delayAfterSequence);
    if (LaunchEnd.HasSubscribers()) LaunchEnd.Raise();
}

const Engine::FieldTable<ConfettiBatch>& ConfettiBatch::Fields() {
    static const auto table = Engine::FieldTable<ConfettiBatch>()
                                  .Value("Delay", &ConfettiBatch::Delay)
                                  .RefList("Confettis", &ConfettiBatch::Confettis);
    return table;
}

const Engine::FieldTable<ConfettiBehaviour>& ConfettiBehaviour::Fields() {
    static const auto table = Engine::FieldTable<ConfettiBehaviour>()
                                  .Value("_delayAfterSequence", &ConfettiBehaviour::_delayAfterSequence)
                                  .List("_batches", &ConfettiBehaviour::_batches);
    return table;
}

} // namespace Game::Scripts::Helpers
