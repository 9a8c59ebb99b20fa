/*
 * Decides when the user is asked for tracking authorization and sends the request through the
 * platform object given to SetPlatform. An attempt goes from TryToInitiateAuthorization to
 * TriggerRequestAuthorization, which either calls RequestAuthorization or raises an event for a
 * custom UI. The shared state holds the pending callback, the in-progress flag and the status, and
 * ExecuteCallback closes the attempt. The requested flag, the first in-game mark and the try count
 * are kept in PlayerPrefs.
 */
#include "gm/ZalGmIDFAController.h"

#include "platform/prefs/PlayerPrefs.h"

namespace ZaltroGM {

using Engine::PlayerPrefs;
using Status = Models::IDFAAuthorizationStatus;

ZaltroLog::ZalLog& ZalGmIDFAController::Log() {
    static ZaltroLog::ZalLog log("ZalGmIDFAController", ZaltroLog::DebugLevels::Debug);
    return log;
}

void ZalGmIDFAController::Initialize() {
    // The defaults 3 and 1 repeat the fallbacks that TryToInitiateAuthorization uses while these
    // objects do not exist; change them together.
    S()._idfaAuthorizationInterval = std::make_unique<RemoteSettings::RemoteInt>("idfaAuthorizationInterval", 3);
    S()._idfaAuthorizationInitialThreshold = std::make_unique<RemoteSettings::RemoteInt>("idfaAuthorizationInitialThreshold", 1);
    S()._idfaAuthorizationEnabled = std::make_unique<RemoteSettings::RemoteBool>("idfaAuthorizationEnabled", true);
    S()._idfaAuthorizationWithCustomUi = std::make_unique<RemoteSettings::RemoteBool>("idfaAuthorizationWithCustomUi", false);
}

void ZalGmIDFAController::SetPlatform(std::shared_ptr<TrackingAuthorizationPlatform> platform) {
    S()._platform = std::move(platform);
    // The status is read at once, so a user who has already decided is not asked again.
    S()._status = S()._platform ? S()._platform->CurrentStatus() : Status::NotNecessary;
}

// --- stored ---

bool ZalGmIDFAController::IDFAAuthorizationRequested() { return PlayerPrefs::GetInt(_idfaAuthorizationRequestedKey, 0) == 1; }
void ZalGmIDFAController::SetIDFAAuthorizationRequested(bool v) { PlayerPrefs::SetInt(_idfaAuthorizationRequestedKey, v ? 1 : 0); }
bool ZalGmIDFAController::IDFAAuthorizationInGameInitialShown() {
    return PlayerPrefs::GetInt(_idfaAuthorizationInGameInitialShownKey, 0) == 1;
}
void ZalGmIDFAController::SetIDFAAuthorizationInGameInitialShown(bool v) {
    PlayerPrefs::SetInt(_idfaAuthorizationInGameInitialShownKey, v ? 1 : 0);
}
int ZalGmIDFAController::IDFAAuthorizationTotalTryCount() { return PlayerPrefs::GetInt(_idfaAuthorizationTotalTryCountKey, 0); }
void ZalGmIDFAController::SetIDFAAuthorizationTotalTryCount(int v) { PlayerPrefs::SetInt(_idfaAuthorizationTotalTryCountKey, v); }

// --- flow ---

bool ZalGmIDFAController::IsAuthorizationNeeded() {
    if (!S()._platform) {
        Log().Debug("Request Authorization is ONLY avaliable in iOS");
        return false;
    }
    return true;
}

void ZalGmIDFAController::TryToInitiateAuthorization(bool overrideInterval, bool atStart, std::function<void()> callback) {
    if (S()._attemptInProgress) {
        // One attempt at a time: the one waiting for the user keeps its completion action.
        if (callback) callback();
        return;
    }
    // Stored before the checks, because the early exits below finish through ExecuteCallback,
    // which runs and clears it.
    S()._callback = std::move(callback);
    if (!IsAuthorizationNeeded()) {
        ExecuteCallback();
        return;
    }
    // Only an undecided user is asked, and only while the publisher has the prompt on.
    if (S()._status != Status::NotDetermined || !Enabled() || IDFAAuthorizationRequested()) {
        ExecuteCallback();
        return;
    }
    // Pacing: the first attempt from the threshold on, then every `interval` attempts; an
    // override (the attempt right after start-up) always asks.
    int tries = IDFAAuthorizationTotalTryCount() + 1;
    // Counted before the pacing test, so skipped attempts move the count towards the next due one.
    SetIDFAAuthorizationTotalTryCount(tries);
    int threshold = S()._idfaAuthorizationInitialThreshold ? static_cast<int>(*S()._idfaAuthorizationInitialThreshold) : 1;
    int interval = S()._idfaAuthorizationInterval ? static_cast<int>(*S()._idfaAuthorizationInterval) : 3;
    // With threshold 1 and interval 3, tries 1, 4 and 7 are due; try 2 gives (2 - 1) % 3 = 1 and
    // is skipped. The test for interval <= 1 comes first and keeps the remainder from dividing by
    // zero.
    bool due = overrideInterval || (tries >= threshold && (interval <= 1 || (tries - threshold) % interval == 0));
    if (!due) {
        ExecuteCallback();
        return;
    }
    S()._attemptInProgress = true;
    bool isInitial = false;
    // An attempt at start does not use up the in-game mark, so the first later one still counts as
    // initial.
    if (!atStart && !IDFAAuthorizationInGameInitialShown()) {
        isInitial = true;
        SetIDFAAuthorizationInGameInitialShown(true);
    }
    TriggerRequestAuthorization(atStart, isInitial);
}

void ZalGmIDFAController::TriggerRequestAuthorization(bool atStart, bool isInitial) {
    if (!WithCustomUi()) {
        // Straight to the system prompt; where it shows (at start or in game) is passed on so
        // that the session timer can leave the prompt's time out.
        RequestAuthorization(atStart, isInitial);
        return;
    }
    // The attempt stays open after this event, and further tries return early until
    // ExecuteCallback runs, which RequestAuthorization leads to.
    IDFACustomUiAuthorizationInitiated.Raise(atStart, isInitial);
}

void ZalGmIDFAController::RequestAuthorization(bool atStart, bool isInitial) {
    if (!Enabled() || IDFAAuthorizationRequested()) {
        if (S()._platform) ExecuteCallback();
        return;
    }
    // Set before the prompt, so later attempts are turned away even if no answer ever arrives.
    SetIDFAAuthorizationRequested(true);
    if (!IsAuthorizationNeeded()) return;
    S()._status = Status::NotDetermined;
    IDFANativeUiAuthorizationInitiated.Raise(atStart, isInitial, IDFAAuthorizationTotalTryCount());
    std::shared_ptr<TrackingAuthorizationPlatform> platform = S()._platform;
    platform->RequestAuthorization([platform](Status answer) {
        if (S()._platform != platform) return; // the run ended or the platform changed meanwhile
        // Updated first, so that event handlers and the callback see the new answer.
        S()._status = answer;
        AuthorizationStatusChanged.Raise(answer);
        ExecuteCallback();
    });
}

void ZalGmIDFAController::ExecuteCallback() {
    S()._attemptInProgress = false;
    // The callback is moved out and the state cleared before it runs, so it can start a new
    // attempt without its own callback being overwritten.
    auto callback = std::move(S()._callback);
    S()._callback = nullptr;
    if (callback) callback();
}

} // namespace ZaltroGM
