/*
 * Keeps one component per run as the host of the coroutines and mirrors the keys of the registered
 * ones. Instance() hands out the live host or builds a new one; while it lives, the controller's
 * started and finished events add and remove keys in its list.
 */
#include "scheduling/CoroutineWorker.h"

#include <algorithm>

#include "platform/core/GameObject.h"
#include "scheduling/CoroutineController.h"

namespace ZaltroCoroutine {

namespace {
// The run's host object.
struct HostState {
    Engine::Ref<CoroutineWorker> instance;
};
} // namespace

CoroutineWorker* CoroutineWorker::Instance() {
    Engine::Ref<CoroutineWorker>& host = Engine::RunState<HostState>().instance;
    if (CoroutineWorker* w = host.Get()) return w;
    Engine::GameObject* go = Engine::CreateGameObject(HostObjectName);
    go->DontDestroyOnLoad();
    host = Engine::Ref<CoroutineWorker>(go->AddComponent<CoroutineWorker>());
    return host.Get();
}

void CoroutineWorker::Awake() {
    _startedToken = CoroutineController::CoroutineStarted.Subscribe(this, &CoroutineWorker::OnCoroutineStarted);
    _finishedToken = CoroutineController::CoroutineFinished.Subscribe(this, &CoroutineWorker::OnCoroutineFinished);
}

// Without this the controller's events would go on calling a destroyed worker.
void CoroutineWorker::OnDestroy() {
    CoroutineController::CoroutineStarted.Unsubscribe(_startedToken);
    CoroutineController::CoroutineFinished.Unsubscribe(_finishedToken);
}

void CoroutineWorker::OnCoroutineStarted(ZalCoroutinePtr coroutine) {
    ActiveCoroutines.push_back(coroutine->Key);
}

// Takes out the first entry with this key, so a key listed twice loses one entry per finish; an
// unknown key is ignored.
void CoroutineWorker::OnCoroutineFinished(ZalCoroutinePtr coroutine, bool /*isStopped*/) {
    auto it = std::find(ActiveCoroutines.begin(), ActiveCoroutines.end(), coroutine->Key);
    if (it != ActiveCoroutines.end()) ActiveCoroutines.erase(it);
}

} // namespace ZaltroCoroutine
