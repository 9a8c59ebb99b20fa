#include "scheduling/InternetConnectionController.h"

#include <memory>

#include "scheduling/CoroutineController.h"

namespace ZaltroUtils {

ZaltroLog::ZalLog& InternetConnectionController::Log() {
    static ZaltroLog::ZalLog log("InternetConnectionController", ZaltroLog::DebugLevels::Info);
    return log;
}

void InternetConnectionController::Arm() {
    ResetOnShutdown(_armed, [] {
        _hasConnection = false;
        _internetReachability = Engine::NetworkReachability::NotReachable;
        _isInitialized = false;
        ConnectionSourceChanged = nullptr;
        StatusChanged.Clear();
    });
}

void InternetConnectionController::Initialize() {
    Arm();
    if (_isInitialized) return;
    _isInitialized = true;
    SetInternetReachability(Engine::Application::internetReachability());
    ZaltroCoroutine::CoroutineController::StartCoroutine(WatchRoutine());
}

Engine::Routine InternetConnectionController::WatchRoutine() {
    while (true) {
        SetInternetReachability(Engine::Application::internetReachability());
        co_yield Engine::WaitForSecondsRealtime(1.0f);
    }
}

void InternetConnectionController::SetInternetReachability(Engine::NetworkReachability value) {
    Arm();
    if (value == _internetReachability) return;
    _internetReachability = value;
    if (ConnectionSourceChanged) ConnectionSourceChanged(_hasConnection);
    SetHasConnection(value != Engine::NetworkReachability::NotReachable);
}

void InternetConnectionController::SetHasConnection(bool value) {
    Arm();
    if (value == _hasConnection) return;
    _hasConnection = value;
    StatusChanged.Raise(value);
}

void InternetConnectionController::DoAfterConnectionAvailable(std::function<void()> action) {
    if (_hasConnection) {
        if (action) action();
        return;
    }
    // One-shot: removes itself on the first true; a false status leaves it waiting.
    auto token = std::make_shared<Engine::EventToken>(0);
    *token = StatusChanged.Subscribe([token, action = std::move(action)](bool connected) {
        if (!connected) return;
        StatusChanged.Unsubscribe(*token);
        if (action) action();
    });
}

} // namespace ZaltroUtils
