/*
 * Starts, tracks and stops routines by string key, with the run's registry as the shared state.
 * Keyed starts funnel into the overload that takes the key first, which wraps the routine,
 * subscribes to its end, starts it and registers it. During a run an entry leaves in one of two
 * ways: StopCoroutine removes it at once, or its natural end reaches OnCoroutineFinished, which
 * removes it then. Both erase the entry before raising CoroutineFinished, so listeners find the
 * key free. Delayed actions without a key bypass the registry and run on the worker.
 */
#include "scheduling/CoroutineController.h"

#include "platform/time/Time.h"
#include "scheduling/CoroutineWorker.h"

namespace ZaltroCoroutine {

using ZaltroLog::DebugLevels;

namespace {
// The run's registry. Its routines end with the runtime: each is marked stopped before the
// registry forgets it, so an owner that stops its routine later on the way out finds it ended,
// not unknown.
struct RegistryState {
    std::unordered_map<std::string, ZalCoroutinePtr> coroutines;
    RegistryState() = default;
    RegistryState(const RegistryState&) = delete;
    RegistryState& operator=(const RegistryState&) = delete;
    ~RegistryState() {
        for (auto& [key, coroutine] : coroutines)
            if (coroutine) coroutine->Stop();
    }
};
} // namespace

std::unordered_map<std::string, ZalCoroutinePtr>& CoroutineController::Registry() {
    return Engine::RunState<RegistryState>().coroutines;
}

const std::unordered_map<std::string, ZalCoroutinePtr>& CoroutineController::Coroutines() { return Registry(); }

ZaltroLog::ZalLog& CoroutineController::Log() {
    static ZaltroLog::ZalLog log("CoroutineController", DebugLevels::Warning);
    return log;
}

// Routines that derive the empty key all compete for one registry slot, so while one is
// registered, a second keyless start is refused or replaces it, even if the two are unrelated.
std::string CoroutineController::DeriveKey(const Engine::Routine& routine) {
    if (!routine.valid()) return "";
    std::string owner = routine.OwnerClass();
    if (owner.empty()) return "";
    return owner + "<" + routine.MethodName() + ">";
}

ZalCoroutinePtr CoroutineController::StartCoroutine(Engine::Routine iEnumerator, bool overrideIfExists,
                                                    OnFinishedCallback onFinished) {
    return StartCoroutine(std::move(iEnumerator), std::optional<std::string>(), overrideIfExists, std::move(onFinished));
}

ZalCoroutinePtr CoroutineController::StartCoroutine(Engine::Routine iEnumerator, const std::string& key,
                                                    bool overrideIfExists, OnFinishedCallback onFinished) {
    return StartCoroutine(std::move(iEnumerator), std::optional<std::string>(key), overrideIfExists, std::move(onFinished));
}

ZalCoroutinePtr CoroutineController::StartCoroutine(Engine::Routine iEnumerator, const char* key,
                                                    bool overrideIfExists, OnFinishedCallback onFinished) {
    // A std::string must not be built from a null pointer, so null becomes an empty optional and
    // leads to the derived key.
    std::optional<std::string> k;
    if (key) k = key;
    return StartCoroutine(std::move(iEnumerator), std::move(k), overrideIfExists, std::move(onFinished));
}

ZalCoroutinePtr CoroutineController::StartCoroutine(Engine::Routine iEnumerator, std::optional<std::string> key,
                                                    bool overrideIfExists, OnFinishedCallback onFinished) {
    // DeriveKey reads the routine, so this has to come before the move into the start below.
    std::string k = key ? *key : DeriveKey(iEnumerator);
    auto& coroutines = Registry();
    if (coroutines.count(k)) {
        if (!overrideIfExists) {
            Log().Error("Coroutine ALREADY exists! Key: " + k +
                        "\nHint: You can override it or if you want multiple instances then give this coroutine a key!");
            return nullptr;
        }
        Log().Info("Coroutine already exists! It will be OVERRIDEN! Key: " + k);
        // Frees the key and raises CoroutineFinished(true) before the new routine starts. If a
        // listener takes the same key during that event, the start below is refused and returns
        // null.
        StopCoroutine(k);
    }
    return StartCoroutine(k, std::move(iEnumerator), std::move(onFinished));
}

ZalCoroutinePtr CoroutineController::StartCoroutine(const std::string& key, Engine::Routine iEnumerator,
                                                    OnFinishedCallback onFinished) {
    auto& coroutines = Registry();
    if (coroutines.count(key)) {
        // Callers never do this; the running entry must stay intact, so the new routine is refused.
        Log().Error("Coroutine ALREADY exists! Key: " + key +
                    "\nHint: You can override it or if you want multiple instances then give this coroutine a key!");
        return nullptr;
    }
    Log().Debug("Coroutine will be started. Key: " + key);
    auto coroutine = std::make_shared<ZalCoroutine>(key, std::move(iEnumerator), std::move(onFinished));
    coroutine->_controllerToken = coroutine->Finished.Subscribe(&CoroutineController::OnCoroutineFinished);
    coroutine->Start();
    // The first step comes a frame after Start, so the routine cannot end before it is listed
    // here. Listing it before the event lets listeners find it by key.
    coroutines[key] = coroutine;
    CoroutineStarted.Raise(coroutine);
    return coroutine;
}

void CoroutineController::OnCoroutineFinished(ZalCoroutinePtr coroutine, bool isStopped) {
    coroutine->Finished.Unsubscribe(coroutine->_controllerToken);
    coroutine->_controllerToken = 0;
    // Say "fade" is overridden while its wait is pending: when the old routine's late end arrives,
    // the key already names the new one, so nothing below may run for it.
    if (isStopped) return; // the stop already removed the entry and announced it
    auto& coroutines = Registry();
    auto it = coroutines.find(coroutine->Key);
    // Compares the handle as well as the key, so a routine can remove only its own entry.
    if (it == coroutines.end() || it->second != coroutine) {
        Log().Error("Coroutine does NOT exist! Key: " + coroutine->Key);
        return;
    }
    coroutines.erase(it);
    CoroutineFinished.Raise(coroutine, false);
}

void CoroutineController::StopCoroutine(const std::string& key) {
    auto& coroutines = Registry();
    auto it = coroutines.find(key);
    if (it == coroutines.end()) {
        Log().Error("Coroutine does NOT exist! Key: " + key);
        return;
    }
    // This copy keeps the handle alive past the erase, for the event and for a `key` argument that
    // refers to the handle's own Key.
    ZalCoroutinePtr coroutine = it->second;
    coroutine->Stop();
    coroutines.erase(it);
    CoroutineFinished.Raise(coroutine, true);
    Log().Debug("Coroutine is STOPPED! Key: " + key);
}

void CoroutineController::StopCoroutine(const Engine::Routine& iEnumerator) {
    // Without this check an empty routine would derive the empty key and stop whatever is
    // registered there, or log an error.
    if (!iEnumerator.valid()) return;
    StopCoroutine(DeriveKey(iEnumerator));
}

bool CoroutineController::IsCoroutineRunning(const std::string& key) {
    auto& coroutines = Registry();
    auto it = coroutines.find(key);
    return it != coroutines.end() && it->second->Running();
}

bool CoroutineController::IsCoroutineRunning(const Engine::Routine& iEnumerator) {
    return IsCoroutineRunning(DeriveKey(iEnumerator));
}

// The parameters are taken by value because the body resumes after the caller has returned, when
// references could dangle.
Engine::Routine CoroutineController::DelayRoutine(float time, bool ignoreTimeScale, std::function<void()> action) {
    if (ignoreTimeScale) co_yield Engine::WaitForSecondsRealtime(time);
    else co_yield Engine::WaitForSeconds(time);
    if (action) action();
}

Engine::Routine CoroutineController::ConditionRoutine(std::function<bool()> predicate, std::function<void()> action) {
    co_yield Engine::WaitUntil(std::move(predicate));
    if (action) action();
}

ZalCoroutinePtr CoroutineController::DoAfterGivenTime(float time, std::function<void()> actionToInvoke,
                                                      std::optional<std::string> key, bool overrideIfExists,
                                                      bool ignoreTimeScale) {
    Engine::Routine routine = DelayRoutine(time, ignoreTimeScale, std::move(actionToInvoke));
    // A null result has two meanings here: an untracked start that went ahead, or a keyed start
    // that was refused. Without a key, overrideIfExists has no effect.
    if (!key) {
        CoroutineWorker::Instance()->StartCoroutine(std::move(routine));
        return nullptr;
    }
    return StartCoroutine(std::move(routine), std::move(key), overrideIfExists, nullptr);
}

ZalCoroutinePtr CoroutineController::DoAfterCondition(std::function<bool()> predicate,
                                                      std::function<void()> actionToInvoke,
                                                      std::optional<std::string> key) {
    Engine::Routine routine = ConditionRoutine(std::move(predicate), std::move(actionToInvoke));
    if (!key) {
        CoroutineWorker::Instance()->StartCoroutine(std::move(routine));
        return nullptr;
    }
    // Passing the key first picks the direct overload, so a key in use is refused and the running
    // entry is kept.
    return StartCoroutine(*key, std::move(routine), nullptr);
}

ZalCoroutinePtr CoroutineController::DoAfterFixedUpdate(std::function<void()> actionToInvoke,
                                                        std::optional<std::string> key, bool ignoreTimeScale) {
    // The step length is read once, at the call: with a step of 0.02 the wait is 0.02 seconds,
    // even if the setting changes meanwhile. This is a timed wait, not a hook into the physics
    // step.
    Engine::Routine routine = DelayRoutine(Engine::Time::fixedDeltaTime(), ignoreTimeScale, std::move(actionToInvoke));
    if (!key) {
        CoroutineWorker::Instance()->StartCoroutine(std::move(routine));
        return nullptr;
    }
    return StartCoroutine(*key, std::move(routine), nullptr);
}

} // namespace ZaltroCoroutine
