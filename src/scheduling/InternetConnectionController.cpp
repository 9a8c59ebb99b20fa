/*
 * Turns the platform's reachability into a connected flag and two notifications. Initialize, and
 * then a routine that resumes every second, feed SetInternetReachability, which reports a change
 * of source and passes the derived flag to SetHasConnection, which raises StatusChanged.
 * DoAfterConnectionAvailable builds on that event. The state begins as unreachable and not
 * connected, so a start without a connection notifies nobody.
 */
#include "scheduling/InternetConnectionController.h"

#include <memory>

#include "scheduling/CoroutineController.h"

namespace ZaltroUtils {

namespace {
// The run's view of the connection.
struct ConnectionState {
    bool hasConnection = false;
    Engine::NetworkReachability internetReachability = Engine::NetworkReachability::NotReachable;
    bool isInitialized = false;
    std::function<void(bool)> connectionSourceChanged;
};
ConnectionState& S() { return Engine::RunState<ConnectionState>(); }
} // namespace

// The slot object itself holds nothing: the function goes into the run's state, so the static
// member carries no callback from one run to the next.
InternetConnectionController::RunCallback& InternetConnectionController::RunCallback::operator=(
    std::function<void(bool)> fn) {
    S().connectionSourceChanged = std::move(fn);
    return *this;
}
InternetConnectionController::RunCallback::operator bool() const { return static_cast<bool>(S().connectionSourceChanged); }
void InternetConnectionController::RunCallback::operator()(bool value) const {
    if (auto fn = S().connectionSourceChanged) fn(value); // a copy: the callback may replace itself
}

bool InternetConnectionController::IsInitialized() { return S().isInitialized; }
bool InternetConnectionController::HasConnection() { return S().hasConnection; }

ZaltroLog::ZalLog& InternetConnectionController::Log() {
    static ZaltroLog::ZalLog log("InternetConnectionController", ZaltroLog::DebugLevels::Info);
    return log;
}

void InternetConnectionController::Initialize() {
    if (S().isInitialized) return;
    // Set before the first reading is applied, so a listener that calls Initialize again returns
    // at once and no second watch routine starts.
    S().isInitialized = true;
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
    if (value == S().internetReachability) return;
    S().internetReachability = value;
    // Has to come before SetHasConnection: from unreachable to a local network the callback gets
    // false and StatusChanged(true) follows. Swapped, the callback would get the new flag.
    if (ConnectionSourceChanged) ConnectionSourceChanged(S().hasConnection);
    SetHasConnection(value != Engine::NetworkReachability::NotReachable);
}

void InternetConnectionController::SetHasConnection(bool value) {
    if (value == S().hasConnection) return;
    S().hasConnection = value;
    StatusChanged.Raise(value);
}

// The token is shared because the lambda is built before Subscribe returns the value it needs to
// unsubscribe.
void InternetConnectionController::DoAfterConnectionAvailable(std::function<void()> action) {
    if (S().hasConnection) {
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
