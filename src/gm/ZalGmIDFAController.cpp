#include "gm/ZalGmIDFAController.h"

namespace ZaltroGM {

ZaltroLog::ZalLog& ZalGmIDFAController::Log() {
    static ZaltroLog::ZalLog log("ZalGmIDFAController", ZaltroLog::DebugLevels::Debug);
    return log;
}

void ZalGmIDFAController::Arm() {
    ZaltroUtils::ResetOnShutdown(_armed, [] {
        _status = Models::IDFAAuthorizationStatus::NotNecessary;
        _callback = nullptr;
    });
}

void ZalGmIDFAController::TryToInitiateAuthorization(bool /*overrideInterval*/, bool /*atStart*/,
                                                     std::function<void()> callback) {
    Arm();
    _callback = std::move(callback);
    if (!IsAuthorizationNeeded()) ExecuteCallback();
}

void ZalGmIDFAController::ExecuteCallback() {
    auto callback = std::move(_callback);
    _callback = nullptr;
    if (callback) callback();
}

bool ZalGmIDFAController::IsAuthorizationNeeded() {
    Log().Debug("Request Authorization is ONLY avaliable in iOS");
    return false;
}

} // namespace ZaltroGM
