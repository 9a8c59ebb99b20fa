#pragma once
// Watches the platform's network reachability once a second and tells listeners when the device
// gains or loses a connection. Reachability is the platform's own report; nothing is sent to any
// server to test it.
//
//   InternetConnectionController::Initialize();            // once; later calls do nothing
//   InternetConnectionController::DoAfterConnectionAvailable([] { ... });   // now, or when connected
//
// The watch routine runs on the CoroutineController, which is why this class lives in scheduling/.
// All state is state of the current run (Engine::RunState).
#include <functional>

#include "platform/app/Application.h"
#include "platform/routines/Routine.h"
#include "util/RuntimeReset.h"
#include "util/ZalLog.h"

namespace ZaltroUtils {

class InternetConnectionController {
    // A callback slot whose value belongs to the current run; assign a function (or nullptr).
    struct RunCallback {
        RunCallback& operator=(std::function<void(bool)> fn);
        explicit operator bool() const;
        void operator()(bool value) const;
    };

public:
    InternetConnectionController() = delete;

    // Raised with the new value whenever HasConnection changes.
    static inline StaticEvent<bool> StatusChanged;
    // Called, with HasConnection as it was before, whenever the kind of reachability changes
    // (also from carrier data to a local network, which raises no StatusChanged).
    static inline RunCallback ConnectionSourceChanged;

    // Applies the current reachability at once (so HasConnection is valid on return) and starts
    // the watch routine; only the first call has an effect.
    static void Initialize();
    static bool IsInitialized();

    static bool HasConnection();
    // Stores the value and raises StatusChanged when it differs from the current one.
    static void SetHasConnection(bool value);
    // Applies a reachability value as the watch routine does.
    static void SetInternetReachability(Engine::NetworkReachability value);

    // Runs `action` now when connected; otherwise once, at the first change to connected.
    static void DoAfterConnectionAvailable(std::function<void()> action);

    static ZaltroLog::ZalLog& Log();

private:
    static Engine::Routine WatchRoutine();
};

} // namespace ZaltroUtils
