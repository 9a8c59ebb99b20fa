#pragma once
// Watches the platform's network reachability once a second and tells listeners when the device
// gains or loses a connection. Reachability is the platform's own report; nothing is sent to any
// server to test it.
//
//   InternetConnectionController::Initialize();            // once; later calls do nothing
//   InternetConnectionController::DoAfterConnectionAvailable([] { ... });   // now, or when connected
//
// The watch routine runs on the CoroutineController, which is why this class lives in scheduling/.
// All state resets when the engine runtime shuts down.
#include <functional>

#include "platform/app/Application.h"
#include "platform/routines/Routine.h"
#include "util/RuntimeReset.h"
#include "util/ZalLog.h"

namespace ZaltroUtils {

class InternetConnectionController {
public:
    InternetConnectionController() = delete;

    // Raised with the new value whenever HasConnection changes.
    static inline StaticEvent<bool> StatusChanged;
    // Called, with HasConnection as it was before, whenever the kind of reachability changes
    // (also from carrier data to a local network, which raises no StatusChanged).
    static inline std::function<void(bool)> ConnectionSourceChanged;

    // Applies the current reachability at once (so HasConnection is valid on return) and starts
    // the watch routine; only the first call has an effect.
    static void Initialize();
    static bool IsInitialized() { return _isInitialized; }

    static bool HasConnection() { return _hasConnection; }
    // Stores the value and raises StatusChanged when it differs from the current one.
    static void SetHasConnection(bool value);
    // Applies a reachability value as the watch routine does.
    static void SetInternetReachability(Engine::NetworkReachability value);

    // Runs `action` now when connected; otherwise once, at the first change to connected.
    static void DoAfterConnectionAvailable(std::function<void()> action);

    static ZaltroLog::ZalLog& Log();

private:
    static Engine::Routine WatchRoutine();
    static void Arm();

    static inline bool _hasConnection = false;
    static inline Engine::NetworkReachability _internetReachability = Engine::NetworkReachability::NotReachable;
    static inline bool _isInitialized = false;
    static inline bool _armed = false;
};

} // namespace ZaltroUtils
