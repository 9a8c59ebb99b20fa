#pragma once
// Keyed routines on one hidden host that survives scene changes.
//
// Tracked routines are wrapped in a ZalCoroutine, registered under a string key, announced through
// CoroutineStarted / CoroutineFinished and can be stopped by key. Their first step runs one frame
// after the start call. Untracked routines (DoAfter... without a key) run straight on the host:
// their first step (the start of the wait) happens inside the call; they cannot be stopped.
//
// Keys. A start without a key uses the key derived from the routine: its defining class, then the
// routine method's name in angle brackets, e.g. "GameController<LoadLevelRoutine>" for
// GameController::LoadLevelRoutine(). Every run of one routine method shares that key, whatever
// object it runs for, so a second keyless start of a running routine is refused unless it overrides.
// A routine without a defining class (free function, lambda) and an empty routine derive "".
//
// Overloads (C++ spelling of the optional key):
//   StartCoroutine(routine, overrideIfExists = false, onFinished = {})        derived key, checked
//   StartCoroutine(routine, key, overrideIfExists = false, onFinished = {})   key as std::string,
//       const char* or std::optional<std::string>; a null key / nullopt uses the derived key
//   StartCoroutine(key, routine, onFinished = {})                             direct: no override
//       check; a key in use is refused with the "ALREADY exists" error, the entry stays intact
// onFinished is always the argument after overrideIfExists. The start calls return the handle, or
// null when the start was refused.
//
// Messages go through Log() ("CoroutineController", minimum level Warning), so only the errors
// print, and only while ZalLog::IsDebugModeOn.
//
// All state (registry, events, host) is state of the current run (Engine::RunState).
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/routines/Routine.h"
#include "scheduling/ZalCoroutine.h"
#include "util/RuntimeReset.h"
#include "util/ZalLog.h"

namespace ZaltroCoroutine {

class CoroutineController {
public:
    CoroutineController() = delete;

    // Raised after a tracked routine has been started and registered.
    static inline ZaltroUtils::StaticEvent<ZalCoroutinePtr> CoroutineStarted;
    // Raised when a tracked routine leaves the registry: true when stopped, false at its natural end.
    static inline ZaltroUtils::StaticEvent<ZalCoroutinePtr, bool> CoroutineFinished;

    // Tracked routines that have started and have neither finished nor been stopped.
    static const std::unordered_map<std::string, ZalCoroutinePtr>& Coroutines();
    static ZaltroLog::ZalLog& Log();

    // The key a keyless start of `routine` uses (see the file comment).
    static std::string DeriveKey(const Engine::Routine& routine);

    // --- tracked starts ---
    static ZalCoroutinePtr StartCoroutine(Engine::Routine iEnumerator, bool overrideIfExists = false,
                                          OnFinishedCallback onFinished = nullptr);
    static ZalCoroutinePtr StartCoroutine(Engine::Routine iEnumerator, std::optional<std::string> key,
                                          bool overrideIfExists = false, OnFinishedCallback onFinished = nullptr);
    static ZalCoroutinePtr StartCoroutine(Engine::Routine iEnumerator, const std::string& key,
                                          bool overrideIfExists = false, OnFinishedCallback onFinished = nullptr);
    static ZalCoroutinePtr StartCoroutine(Engine::Routine iEnumerator, const char* key,
                                          bool overrideIfExists = false, OnFinishedCallback onFinished = nullptr);
    static ZalCoroutinePtr StartCoroutine(const std::string& key, Engine::Routine iEnumerator,
                                          OnFinishedCallback onFinished = nullptr);

    // Stops the routine under `key`: CoroutineFinished(true) at once; its onFinished(true) runs
    // when its pending wait completes. An unknown key logs an error.
    static void StopCoroutine(const std::string& key);
    // Stops by the routine's derived key; an empty routine does nothing and logs nothing.
    static void StopCoroutine(const Engine::Routine& iEnumerator);

    static bool IsCoroutineRunning(const std::string& key);
    static bool IsCoroutineRunning(const Engine::Routine& iEnumerator);

    // --- delayed and conditional actions ---
    // Runs `actionToInvoke` once after `time` seconds: real (unscaled) time with ignoreTimeScale,
    // else game time, which stands still at time scale 0. Keyless: untracked. Keyed: a checked
    // tracked start with overrideIfExists and no completion callback.
    static ZalCoroutinePtr DoAfterGivenTime(float time, std::function<void()> actionToInvoke,
                                            std::optional<std::string> key = std::nullopt,
                                            bool overrideIfExists = false, bool ignoreTimeScale = true);
    // Runs `actionToInvoke` in the first frame in which `predicate` holds (polled once per frame,
    // from the next frame on). Keyless: untracked; keyed: a direct tracked start.
    static ZalCoroutinePtr DoAfterCondition(std::function<bool()> predicate, std::function<void()> actionToInvoke,
                                            std::optional<std::string> key = std::nullopt);
    // Runs `actionToInvoke` after one fixed time step (read now), in real or game time as above.
    // Keyless: untracked; keyed: a direct tracked start.
    static ZalCoroutinePtr DoAfterFixedUpdate(std::function<void()> actionToInvoke,
                                              std::optional<std::string> key = std::nullopt,
                                              bool ignoreTimeScale = true);

private:
    static Engine::Routine DelayRoutine(float time, bool ignoreTimeScale, std::function<void()> action);
    static Engine::Routine ConditionRoutine(std::function<bool()> predicate, std::function<void()> action);
    static void OnCoroutineFinished(ZalCoroutinePtr coroutine, bool isStopped);
    static std::unordered_map<std::string, ZalCoroutinePtr>& Registry();
};

// Calls on a routine object, forwarding to the controller.
namespace EnumeratorExtensions {
inline ZalCoroutinePtr StartCoroutine(Engine::Routine routine, bool overrideIfExists = false,
                                      OnFinishedCallback onFinished = nullptr) {
    return CoroutineController::StartCoroutine(std::move(routine), overrideIfExists, std::move(onFinished));
}
inline ZalCoroutinePtr StartCoroutine(Engine::Routine routine, std::optional<std::string> key,
                                      bool overrideIfExists = false, OnFinishedCallback onFinished = nullptr) {
    return CoroutineController::StartCoroutine(std::move(routine), std::move(key), overrideIfExists,
                                               std::move(onFinished));
}
inline ZalCoroutinePtr StartCoroutine(Engine::Routine routine, const std::string& key, bool overrideIfExists = false,
                                      OnFinishedCallback onFinished = nullptr) {
    return CoroutineController::StartCoroutine(std::move(routine), key, overrideIfExists, std::move(onFinished));
}
inline ZalCoroutinePtr StartCoroutine(Engine::Routine routine, const char* key, bool overrideIfExists = false,
                                      OnFinishedCallback onFinished = nullptr) {
    return CoroutineController::StartCoroutine(std::move(routine), key, overrideIfExists, std::move(onFinished));
}
inline void StopCoroutine(const Engine::Routine& routine) { CoroutineController::StopCoroutine(routine); }
// Stops by `key`; the routine is ignored.
inline void StopCoroutine(const Engine::Routine& /*routine*/, const std::string& key) {
    CoroutineController::StopCoroutine(key);
}
} // namespace EnumeratorExtensions

// Calls on an action: after `time` seconds of real time, never overriding.
namespace ActionExtensions {
inline ZalCoroutinePtr DoAfterGivenTime(std::function<void()> action, float time,
                                        std::optional<std::string> key = std::nullopt) {
    return CoroutineController::DoAfterGivenTime(time, std::move(action), std::move(key), false, true);
}
} // namespace ActionExtensions

} // namespace ZaltroCoroutine
