#pragma once
// The hidden host of every CoroutineController routine: one object "_CoroutineWorker" that
// survives scene changes. The first use while no live host exists creates it; a destroyed host is
// replaced at the next use. Routines that were running on a destroyed host are gone with it.
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "scheduling/ZalCoroutine.h"

namespace ZaltroCoroutine {

class CoroutineWorker : public Engine::Component {
public:
    static constexpr const char* HostObjectName = "_CoroutineWorker";

    // The live host, created on demand.
    static CoroutineWorker* Instance();

    // Mirror of the registered keys, in start order (diagnostics only).
    std::vector<std::string> ActiveCoroutines;

    void Awake() override;
    void OnDestroy() override;

private:
    void OnCoroutineStarted(ZalCoroutinePtr coroutine);
    void OnCoroutineFinished(ZalCoroutinePtr coroutine, bool isStopped);
    Engine::EventToken _startedToken = 0;
    Engine::EventToken _finishedToken = 0;
};

} // namespace ZaltroCoroutine
