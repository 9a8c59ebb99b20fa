#include "scheduling/CoroutineWorker.h"

#include <algorithm>

#include "platform/core/GameObject.h"
#include "scheduling/CoroutineController.h"
#include "util/RuntimeReset.h"

namespace ZaltroCoroutine {

namespace {
Engine::Ref<CoroutineWorker> g_instance;
bool g_armed = false;
} // namespace

CoroutineWorker* CoroutineWorker::Instance() {
    if (CoroutineWorker* w = g_instance.Get()) return w;
    ZaltroUtils::ResetOnShutdown(g_armed, [] { g_instance.Reset(); });
    Engine::GameObject* go = Engine::CreateGameObject(HostObjectName);
    go->DontDestroyOnLoad();
    g_instance = Engine::Ref<CoroutineWorker>(go->AddComponent<CoroutineWorker>());
    return g_instance.Get();
}

void CoroutineWorker::Awake() {
    _startedToken = CoroutineController::CoroutineStarted.Subscribe(this, &CoroutineWorker::OnCoroutineStarted);
    _finishedToken = CoroutineController::CoroutineFinished.Subscribe(this, &CoroutineWorker::OnCoroutineFinished);
}

void CoroutineWorker::OnDestroy() {
    CoroutineController::CoroutineStarted.Unsubscribe(_startedToken);
    CoroutineController::CoroutineFinished.Unsubscribe(_finishedToken);
}

void CoroutineWorker::OnCoroutineStarted(ZalCoroutinePtr coroutine) {
    ActiveCoroutines.push_back(coroutine->Key);
}

void CoroutineWorker::OnCoroutineFinished(ZalCoroutinePtr coroutine, bool /*isStopped*/) {
    auto it = std::find(ActiveCoroutines.begin(), ActiveCoroutines.end(), coroutine->Key);
    if (it != ActiveCoroutines.end()) ActiveCoroutines.erase(it);
}

} // namespace ZaltroCoroutine
