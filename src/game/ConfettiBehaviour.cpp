#include "game/ConfettiBehaviour.h"

#include "game/SceneFields.h"

namespace Game::Scripts::Helpers {

void ConfettiBehaviour::Launch() {
    if (LaunchBegin.HasSubscribers()) LaunchBegin.Raise();
}

void ConfettiBehaviour::OnEnable() { LaunchBegin.Subscribe(this, &ConfettiBehaviour::OnLaunchBegin); }

void ConfettiBehaviour::OnDisable() { LaunchBegin.Unsubscribe(this, &ConfettiBehaviour::OnLaunchBegin); }

void ConfettiBehaviour::OnLaunchBegin() {
    if (_confettiRoutine) StopCoroutine(_confettiRoutine);
    _confettiRoutine = StartCoroutine(LaunchConfettis());
}

Engine::Routine ConfettiBehaviour::LaunchConfettis() {
    for (size_t i = 0; i < _batches.size(); ++i) {
        if (_batches[i].Delay > 0.01f) co_yield Engine::WaitForSeconds(_batches[i].Delay);
        for (auto& confetti : _batches[i].Confettis) {
            if (!confetti) continue;
            confetti->Stop();
            confetti->Clear();
            confetti->Play();
        }
    }
    if (_delayAfterSequence > 0.01f) co_yield Engine::WaitForSeconds(_delayAfterSequence);
    if (LaunchEnd.HasSubscribers()) LaunchEnd.Raise();
}

void ConfettiBehaviour::LoadFields(const Engine::Json& f, Engine::TemplateContext& ctx) {
    _delayAfterSequence = SceneFields::Float(f, "_delayAfterSequence", _delayAfterSequence);
    auto it = f.find("_batches");
    if (it == f.end() || !it->is_array()) return;
    _batches.clear();
    _batches.resize(it->size());
    for (size_t b = 0; b < it->size(); ++b) {
        const auto& batch = (*it)[b];
        if (!batch.is_object()) continue;
        _batches[b].Delay = SceneFields::Float(batch, "Delay", 0);
        auto list = batch.find("Confettis");
        if (list == batch.end() || !list->is_array()) continue;
        _batches[b].Confettis.resize(list->size());
        for (size_t c = 0; c < list->size(); ++c) {
            if (!(*list)[c].is_string()) continue;
            ctx.ResolveComponent<Engine::ParticleSystem>((*list)[c].get<std::string>(), [this, b, c](Engine::ParticleSystem* ps) {
                _batches[b].Confettis[c] = Engine::Ref<Engine::ParticleSystem>(ps);
            });
        }
    }
}

} // namespace Game::Scripts::Helpers
