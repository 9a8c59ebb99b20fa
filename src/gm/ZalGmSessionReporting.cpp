/*
 * Turns foreground time and ad impressions into stored reports and sends them until the service
 * accepts them. Pause, focus and interval events stop the stopwatch and call ReportSession, which
 * adds the seconds to the stored total and then picks the legacy or the impression path. The
 * impression path seals the total and the raw impressions into an entry and uploads it with the
 * entries still waiting. OnSessionDataUploaded then moves the accepted keys to the list that
 * NotifyServerWithKeys confirms. _isSessionDataUpdateInProgress holds ReportSession to one upload
 * at a time, so each way out of an upload has to clear it.
 */
#include "gm/ZalGmSessionReporting.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "gm/ZalGm.h"
#include "gm/ZalGmControllerBase.h"
#include "gm/ZalGmIDFAController.h"
#include "platform/prefs/PlayerPrefs.h"
#include "scheduling/CoroutineController.h"

namespace ZaltroGM {

using Engine::PlayerPrefs;
using ZaltroCoroutine::CoroutineController;
using namespace Models::UpdateSession;

namespace {

// Keys 7_1000 and 7_1030 become "7_1000,7_1030"; an empty list gives an empty string.
// NotifyServerWithKeysRoutine relies on the comma to split the list again.
std::string Join(const std::vector<std::string>& keys) {
    std::string out;
    for (size_t i = 0; i < keys.size(); ++i) out += (i ? "," : "") + keys[i];
    return out;
}

// Halves go to the even number in the default rounding mode: 2.5 gives 2 and 3.5 gives 4. A
// stretch of half a second or less counts as 0.
int RoundSeconds(double seconds) { return static_cast<int>(std::nearbyint(seconds)); }

} // namespace

// --- stored values ---

std::string ZalGmSessionReporting::RawImpressionData() { return PlayerPrefs::GetString(_rawImpressionDataKey, "{}"); }
// The exact text "{}" stands for no impressions. The sealing step compares it as a string, so an
// emptied value must be written this way.
void ZalGmSessionReporting::SetRawImpressionData(const std::string& v) { PlayerPrefs::SetString(_rawImpressionDataKey, v); }
std::string ZalGmSessionReporting::SentSessionData() { return PlayerPrefs::GetString(_sentImpressionDataKey, "{}"); }
void ZalGmSessionReporting::SetSentSessionData(const std::string& v) { PlayerPrefs::SetString(_sentImpressionDataKey, v); }
std::string ZalGmSessionReporting::UpdatedSessionDataKeyString() { return PlayerPrefs::GetString(_updatedSessionDataKeys, ""); }
void ZalGmSessionReporting::SetUpdatedSessionDataKeyString(const std::string& v) {
    PlayerPrefs::SetString(_updatedSessionDataKeys, v);
}
int ZalGmSessionReporting::Duration() { return PlayerPrefs::GetInt(_durationKey, 0); }
void ZalGmSessionReporting::SetDuration(int v) { PlayerPrefs::SetInt(_durationKey, v); }

// Reads GameSettings, so the callers here ask only once ZalGm is initialized.
bool ZalGmSessionReporting::IsLegacyMode() { return ZalGm::GameSettings->LegacyMarketingEnabled(); }

// --- life ---

ZalGmSessionReporting::ZalGmSessionReporting() : _log("ZalGmSessionReporting", ZaltroLog::DebugLevels::Debug) {
    ZalGmIDFAController::IDFANativeUiAuthorizationInitiated.Subscribe(
        this, &ZalGmSessionReporting::OnIDFANativeUiAuthorizationInitiated);
    ZalGmIDFAController::AuthorizationStatusChanged.Subscribe(this, &ZalGmSessionReporting::OnAuthorizationStatusChanged);
    // The callbacks below may run after this object is gone, so they hold a weak pointer and test
    // it before touching any member.
    std::weak_ptr<bool> alive = _alive;
    ZalGmControllerBase::DoAfterInitialized([this, alive] {
        if (alive.expired()) return;
        ZalGmControllerBase::PauseStateChanged.Subscribe(this, &ZalGmSessionReporting::OnPauseStateChanged);
        ZalGmControllerBase::FocusStateChanged.Subscribe(this, &ZalGmSessionReporting::OnFocusStateChanged);
        ZalGmControllerBase::ApplicationQuit.Subscribe(this, &ZalGmSessionReporting::OnApplicationQuit);
        // Tells the destructor that the three host events were really subscribed; destruction can
        // come before this callback runs.
        _hostSubscribed = true;
        _stopwatch.Start();
    });
    // The first report passes 0 and false, so it adds nothing to the stored total and leaves the
    // stopwatch running; the seconds on the watch go into a later report.
    ZalGm::DoAfterInitialized([this, alive] {
        if (alive.expired() || IsLegacyMode()) return;
        // Resends entries left from earlier runs and seals the time before the handshake.
        ReportSession(0, false);
        // Must follow the report, because the impression path stops the interval routine, and
        // restarts it only after a successful upload.
        StartIntervalRoutine();
    });
}

ZalGmSessionReporting::~ZalGmSessionReporting() {
    *_alive = false;
    // Callbacks test expired(), not the bool, so releasing the pointer is what turns them off.
    _alive.reset();
    ZalGmIDFAController::IDFANativeUiAuthorizationInitiated.Unsubscribe(
        this, &ZalGmSessionReporting::OnIDFANativeUiAuthorizationInitiated);
    ZalGmIDFAController::AuthorizationStatusChanged.Unsubscribe(this, &ZalGmSessionReporting::OnAuthorizationStatusChanged);
    if (_hostSubscribed) {
        ZalGmControllerBase::PauseStateChanged.Unsubscribe(this, &ZalGmSessionReporting::OnPauseStateChanged);
        ZalGmControllerBase::FocusStateChanged.Unsubscribe(this, &ZalGmSessionReporting::OnFocusStateChanged);
        ZalGmControllerBase::ApplicationQuit.Unsubscribe(this, &ZalGmSessionReporting::OnApplicationQuit);
    }
    StopIntervalRoutine();
}

// --- timer ---

void ZalGmSessionReporting::OnPauseStateChanged(bool paused) { HandleTimerAndReportSession(paused); }
void ZalGmSessionReporting::OnFocusStateChanged(bool focused) { HandleTimerAndReportSession(!focused); }
void ZalGmSessionReporting::OnApplicationQuit() {
    // A quit without a pause first (desktop) would otherwise lose the time since the last report.
    if (!_stopwatch.IsRunning()) return;
    _stopwatch.Stop();
    SetDuration(Duration() + RoundSeconds(_stopwatch.ElapsedSeconds()));
    _stopwatch.Reset();
}

void ZalGmSessionReporting::OnAuthorizationStatusChanged(Models::IDFAAuthorizationStatus) { HandleTimerAndReportSession(false); }

void ZalGmSessionReporting::OnIDFANativeUiAuthorizationInitiated(bool atStart, bool, int) {
    // The system prompt covers the game: its time is not play time.
    if (atStart) _stopwatch.Stop();
}

// Acts only when the watch changes state, so a focus loss and a pause for the same interruption
// report once. With 12.4 s on the watch the first event reports 12 and the second finds it
// stopped. The return restarts from zero, so those seconds are not counted again.
void ZalGmSessionReporting::HandleTimerAndReportSession(bool shouldStop) {
    if (shouldStop && _stopwatch.IsRunning()) {
        _stopwatch.Stop();
        ReportSession(RoundSeconds(_stopwatch.ElapsedSeconds()), true);
    } else if (!shouldStop && !_stopwatch.IsRunning()) {
        RestartTimer();
    }
}

void ZalGmSessionReporting::RestartTimer() { _stopwatch.Restart(); }

Engine::Routine ZalGmSessionReporting::SendSessionDataInInterval() {
    while (true) {
        co_yield Engine::WaitForSeconds(_sendSessionDataInterval);
        _log.Debug("Interval arrived. Send Session Data!");
        _stopwatch.Stop();
        ReportSession(RoundSeconds(_stopwatch.ElapsedSeconds()), true);
        // ReportSession has already put the seconds in the store, even if it refused to upload, so
        // zeroing the watch here loses nothing.
        RestartTimer();
    }
}

void ZalGmSessionReporting::StartIntervalRoutine() {
    // Ends an earlier loop first, so that two loops never report the same stopwatch.
    StopIntervalRoutine();
    _sendSessionDataInIntervalEnumerator = CoroutineController::StartCoroutine(SendSessionDataInInterval(), true);
}

void ZalGmSessionReporting::StopIntervalRoutine() {
    if (_sendSessionDataInIntervalEnumerator && _sendSessionDataInIntervalEnumerator->Running())
        CoroutineController::StopCoroutine(_sendSessionDataInIntervalEnumerator->Key);
    _sendSessionDataInIntervalEnumerator.reset();
}

bool ZalGmSessionReporting::IsIntervalRoutineRunning() const {
    return _sendSessionDataInIntervalEnumerator && _sendSessionDataInIntervalEnumerator->Running();
}

// --- reports ---

void ZalGmSessionReporting::ReportSession(int duration, bool updateDuration) {
    if (updateDuration) SetDuration(Duration() + duration); // stored at once: time is never lost
    // Before the handshake the seconds only pile up in the store; the first report after it seals
    // them.
    if (!ZalGm::IsInitialized()) return;
    if (IsLegacyMode()) {
        ReportSessionForLegacyMarketing();
        return;
    }
    // The new seconds are already in the stored total and are sealed by the next report that gets
    // through.
    if (_isSessionDataUpdateInProgress) {
        _log.Error("Task Is Already Running!");
        return;
    }
    // From here the impression path owns the flag: its early returns clear it, and otherwise
    // OnSessionDataUploaded does. An exit that left it set would block all later reports of this
    // run.
    _isSessionDataUpdateInProgress = true;
    ReportSessionForImpressionBasedMarketing(updateDuration);
}

void ZalGmSessionReporting::ReportSessionForLegacyMarketing() {
    if (!ZalGm::IsInitialized()) {
        _log.Error("Zaltro GM is NOT initialized yet!");
        return;
    }
    int duration = Duration();
    // Returning here keeps the ad counters, so they go out with the next report that has time to
    // send.
    if (duration <= 0) {
        _log.Error("Duration can NOT be lower than 1!");
        return;
    }
    Engine::FormFields form = ZalGm::CreateRequest();
    form.emplace_back("playerId", std::to_string(ZalGm::PlayerId));
    form.emplace_back("duration", std::to_string(duration));
    form.emplace_back("rewardedWatched", std::to_string(_rewardedCountInCurrentSession));
    form.emplace_back("interstitialWatched", std::to_string(_interstitialCountInCurrentSession));
    form.emplace_back("bannerWatched", std::to_string(_bannerCountInCurrentSession));
    // Fire and forget: the answer is not read.
    Engine::Http::PostForm(ZalGm::EndpointUrl("updateSession"), std::move(form), {.useExpect100 = false});
    // Cleared without waiting for an answer, so a failed legacy request is not repeated.
    // ClearImpressionData below zeroes the stored seconds as well.
    _rewardedCountInCurrentSession = 0;
    _interstitialCountInCurrentSession = 0;
    _bannerCountInCurrentSession = 0;
    ClearImpressionData();
}

// Builds a key whose seconds always rise, even when the clock stands still or steps back. With
// 1000 as the last value, a clock at 1000 gives 1001, and a clock at 990 after that gives 1002.
// The value is stored on each call so that a later run continues from it.
std::string ZalGmSessionReporting::NewEntryKey() {
    if (!_lastEntrySecondsLoaded) {
        _lastEntrySecondsLoaded = true;
        const std::string stored = PlayerPrefs::GetString(_lastEntrySecondsKey, "");
        char* end = nullptr;
        long long v = stored.empty() ? 0 : std::strtoll(stored.c_str(), &end, 10);
        // Accepts only text that is a number to its very end. Empty text leaves the end pointer
        // null and the last value unchanged.
        if (end && *end == '\0' && v > _lastEntrySeconds) _lastEntrySeconds = v;
    }
    int64_t seconds = ZalGm::ServerTimeNow().ToUnixTimeSeconds();
    if (seconds <= _lastEntrySeconds) seconds = _lastEntrySeconds + 1;
    _lastEntrySeconds = seconds;
    PlayerPrefs::SetString(_lastEntrySecondsKey, std::to_string(seconds));
    return std::to_string(ZalGm::PlayerId) + "_" + std::to_string(seconds);
}

void ZalGmSessionReporting::ReportSessionForImpressionBasedMarketing(bool updateDuration) {
    if (!ZalGm::IsInitialized()) {
        _log.Error("Zaltro GM is NOT initialized yet!");
        _isSessionDataUpdateInProgress = false;
        return;
    }
    int duration = Duration();
    // A report that brings new time needs a positive total. Start-up and retries pass false and go
    // on with 0, since they may only have older entries to resend.
    if (updateDuration && duration <= 0) {
        _log.Error("Duration can NOT be lower than 1!");
        _isSessionDataUpdateInProgress = false;
        return;
    }
    // No interval report should fall into a running upload; after a success OnSessionDataUploaded
    // starts the loop again.
    StopIntervalRoutine();

    SentSessionDataContainer pending;
    std::string stored = SentSessionData();
    if (stored != "{}") {
        auto parsed = Engine::JsonReader::ReadRecord<SentSessionDataContainer>(stored);
        if (parsed) {
            pending = std::move(*parsed);
        } else {
            // Unreadable entries would block every later report; they are dropped instead.
            _log.Error("Stored session data can NOT be parsed and is discarded: " + stored);
            SetSentSessionData("{}");
        }
    }
    std::string raw = RawImpressionData();
    // Time or impressions alone are enough for an entry. With neither, only the entries already
    // waiting are sent.
    if (duration > 0 || raw != "{}") {
        std::string key = NewEntryKey();
        // Ends because each NewEntryKey call returns a higher number, while the waiting list is
        // finite.
        for (bool clash = true; clash;) {
            clash = std::any_of(pending.impressionDataList.begin(), pending.impressionDataList.end(),
                                [&](const Models::UpdateSession::SentSessionData& e) { return e.k == key; });
            if (clash) key = NewEntryKey();
        }
        _log.Debug("NewSessionData: Duration: " + std::to_string(duration) + ", ImpressionData: " + raw + " ");
        // The impressions stay JSON text inside a string field, so they are escaped once more when
        // the container is written.
        pending.impressionDataList.push_back({key, duration, raw});
        SetSentSessionData(Engine::JsonWriter::Write(pending));
        // Also zeroes the stored seconds; without this the next entry would seal the same time and
        // impressions again.
        ClearImpressionData();
    }

    // Remembers exactly which entries this request carries, so that its completion removes those
    // and no others.
    std::vector<std::string> keys;
    for (auto& e : pending.impressionDataList) keys.push_back(e.k);
    if (keys.empty()) {
        _isSessionDataUpdateInProgress = false;
        return;
    }
    std::string text = Engine::JsonWriter::Write(pending);
    _log.Debug("Sending Session Data:\n" + text);
    Engine::FormFields form = ZalGm::CreateRequest();
    form.emplace_back("playerId", std::to_string(ZalGm::PlayerId));
    form.emplace_back("sessionData", text);
    auto request = Engine::Http::PostForm(ZalGm::EndpointUrl("updateSessionData"), std::move(form),
                                          {.timeoutSeconds = RequestTimeoutSeconds, .useExpect100 = false});
    std::weak_ptr<bool> alive = _alive;
    // The lambdas share ownership of the request, which keeps it alive until it is done and its
    // answer has been handled.
    CoroutineController::DoAfterCondition([request] { return request->isDone(); },
                                          [this, alive, request, keys, duration] {
                                              if (!alive.expired()) OnSessionDataUploaded(request, keys, duration);
                                          });
}

void ZalGmSessionReporting::OnSessionDataUploaded(std::shared_ptr<Engine::HttpRequest> request,
                                                  std::vector<std::string> sentKeys, int duration) {
    if (request->status() != 200) {
        _log.Error("ReportSessionForNewMarketing FAILED!\nresponseCode: " + std::to_string(request->status()) +
                   "\nerror: " + request->error() + "\ntext: " + request->body());
        std::weak_ptr<bool> alive = _alive;
        // The retry passes false because these seconds are already inside a stored entry; adding
        // them again would count them twice.
        CoroutineController::DoAfterGivenTime(
            _retryInterval, [this, alive, duration] { if (!alive.expired()) ReportSession(duration, false); },
            std::string(_retrySessionDataKey), false, true);
        // Cleared before the retry is due, so a pause in the meantime can start an upload of its
        // own with the same waiting entries.
        _isSessionDataUpdateInProgress = false;
        return;
    }
    SentSessionDataContainer remaining;
    // Reads the store again instead of using the list that was sent, so an entry that was not part
    // of this request stays.
    if (auto parsed = Engine::JsonReader::ReadRecord<SentSessionDataContainer>(SentSessionData())) remaining = std::move(*parsed);
    for (const std::string& key : sentKeys) {
        auto& list = remaining.impressionDataList;
        auto it = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.k == key; });
        if (it != list.end()) list.erase(it);
    }
    // An empty container would be written as a longer text than "{}" and would miss the check for
    // nothing waiting.
    SetSentSessionData(remaining.impressionDataList.empty() ? "{}" : Engine::JsonWriter::Write(remaining));
    std::string confirmed = UpdatedSessionDataKeyString();
    // New keys go to the end: "7_990" plus 7_1000 becomes "7_990,7_1000".
    // NotifyServerWithKeysRoutine needs this order, as it finds the keys it sent at the front. The
    // list must be stored before NotifyServerWithKeys reads it.
    SetUpdatedSessionDataKeyString(confirmed.empty() ? Join(sentKeys) : confirmed + "," + Join(sentKeys));
    NotifyServerWithKeys();
    StartIntervalRoutine();
    _isSessionDataUpdateInProgress = false;
}

void ZalGmSessionReporting::NotifyServerWithKeys() {
    if (UpdatedSessionDataKeyString().empty()) {
        _log.Error("No keys to notify server!", "NotifyServer");
        return;
    }
    CoroutineController::StartCoroutine(NotifyServerWithKeysRoutine());
}

Engine::Routine ZalGmSessionReporting::NotifyServerWithKeysRoutine() {
    if (!ZalGm::IsInitialized()) {
        _log.Error("Zaltro GM is NOT initialized yet!");
        co_return;
    }
    std::string keys = UpdatedSessionDataKeyString();
    Engine::FormFields form = ZalGm::CreateRequest();
    form.emplace_back("keys", keys);
    _log.Debug("Sending UpdateSessionDataSuccess with: " + keys);
    auto request = Engine::Http::PostForm(ZalGm::EndpointUrl("updateSessionDataSuccess"), std::move(form),
                                          {.timeoutSeconds = RequestTimeoutSeconds, .useExpect100 = false});
    co_yield request->Wait();
    std::weak_ptr<bool> alive = _alive;
    if (request->status() != 200) {
        _log.Error("NotifyServer FAILED!\nresponseCode: " + std::to_string(request->status()) + "\nerror: " +
                   request->error() + "\ntext: " + request->body());
        // The retry reads the stored list afresh, so it also carries keys added since this
        // attempt.
        CoroutineController::DoAfterGivenTime(
            _retryInterval, [this, alive] { if (!alive.expired()) NotifyServerWithKeys(); },
            std::string(_retrySessionSuccessDataKey), false, true);
        co_return;
    }
    _log.Debug("UpdateSessionDataSuccess successful");
    // Only the keys this request carried are done; keys added while it ran wait for their own
    // confirmation.
    std::string now = UpdatedSessionDataKeyString();
    // Having sent "7_1000" and now finding "7_1000,7_1030", this keeps "7_1030". The comma test
    // stops "7_100" from matching the start of "7_1005". When nothing was added the list becomes
    // empty.
    std::string rest = now.size() > keys.size() && now.compare(0, keys.size(), keys) == 0 && now[keys.size()] == ','
                           ? now.substr(keys.size() + 1)
                           : "";
    SetUpdatedSessionDataKeyString(rest);
    if (!rest.empty())
        CoroutineController::DoAfterFixedUpdate([this, alive] { if (!alive.expired()) NotifyServerWithKeys(); });
}

// --- impressions ---

void ZalGmSessionReporting::SaveAdWatched(const ImpressionData& impressionData) {
    // Records with the same network and format add up: counts 1 and 2 with revenues 0.02 and 0.05
    // become count 3 and revenue 0.07.
    std::string key = impressionData.n + "_" + impressionData.f;
    auto it = _impressionDataCollection.find(key);
    if (it != _impressionDataCollection.end()) {
        it->second.c += impressionData.c;
        it->second.r += impressionData.r;
    } else {
        _impressionDataCollection.emplace(key, impressionData);
        _impressionOrder.push_back(key);
    }
    ImpressionDataContainer container;
    // The lookup cannot fail, because the order list and the map gain and lose their keys
    // together. The whole container is rewritten on each call, so the stored text follows the map.
    for (const std::string& k : _impressionOrder) container.impressionDataList.push_back(_impressionDataCollection.at(k));
    SetRawImpressionData(Engine::JsonWriter::Write(container));
}

void ZalGmSessionReporting::SaveAdWatched(ZaltroUtils::Models::AdFormat adFormat) {
    using ZaltroUtils::Models::AdFormat;
    // Only the legacy report sends and zeroes these counters. Other formats, such as Native, are
    // logged and leave both the counters and the impressions untouched.
    switch (adFormat) {
    case AdFormat::Banner: ++_bannerCountInCurrentSession; break;
    case AdFormat::RewardedVideo: ++_rewardedCountInCurrentSession; break;
    case AdFormat::Interstitial: ++_interstitialCountInCurrentSession; break;
    default:
        _log.Error("Enter a valid AdFormat! Current AdFormat: " + ZaltroUtils::Models::AdFormatName(adFormat));
        return;
    }
    // All three formats share the key "NaN_", so a banner and an interstitial give one record with
    // count 2 and revenue 0.
    SaveAdWatched(ImpressionData{"NaN", "", 1, 0});
    _log.Debug("Ad Watch is count");
}

void ZalGmSessionReporting::ClearImpressionData() {
    _impressionDataCollection.clear();
    _impressionOrder.clear();
    SetRawImpressionData("{}");
    // The seconds go together with the impressions, so call this only after both have been copied
    // into an entry or a request.
    SetDuration(0);
}

} // namespace ZaltroGM
