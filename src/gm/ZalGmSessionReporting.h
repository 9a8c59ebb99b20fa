#pragma once
// Session length and ad impressions, reported to the GM service.
//
// Impression mode (the normal case): every 30 s of game time and on every pause or focus loss the
// foreground seconds and the impressions collected since are sealed into an entry keyed
// "<playerId>_<server Unix seconds>"; every unsent entry is uploaded in one "updateSessionData"
// list, and after an HTTP 200 the accepted keys are confirmed with "updateSessionDataSuccess".
// Every stage lives in the preference store ("gmSessionDuration", "gmRawImpressionData",
// "gmSentImpressionData", "gmUpdatedSessionDataKeys"), so a failed request or a restart resends
// what the service has not taken. Failed uploads and confirmations are retried every 10 s.
//
// Legacy mode (the server's legacyMarketingEnabled): each pause or focus loss sends the seconds
// and three per-format ad counters with "updateSession", fire and forget.
//
// Created by ZalGmReporting, which forwards the game's ad-watch calls.
#include <string>
#include <unordered_map>

#include "gm/ZalGmConfig.h"
#include "gm/models/AdFormat.h"
#include "gm/models/IDFAAuthorizationStatus.h"
#include "gm/models/UpdateSession.h"
#include "platform/http/Http.h"
#include "platform/routines/Routine.h"
#include "platform/time/Stopwatch.h"
#include "scheduling/ZalCoroutine.h"
#include "util/ZalLog.h"

namespace ZaltroGM {

class ZalGmSessionReporting {
public:
    using ImpressionData = Models::UpdateSession::ImpressionData;

    static constexpr float _retryInterval = 10;
    static constexpr float _sendSessionDataInterval = 30;
    static constexpr double RequestTimeoutSeconds = 10;
    static constexpr const char* _rawImpressionDataKey = PrefKeys::RawImpressionData;
    static constexpr const char* _sentImpressionDataKey = PrefKeys::SentImpressionData;
    static constexpr const char* _updatedSessionDataKeys = PrefKeys::UpdatedSessionDataKeys;
    static constexpr const char* _durationKey = PrefKeys::SessionDuration;
    // Seconds of the last sealed entry's key, kept across runs: a restarted game must never seal an
    // entry under a key an earlier run used (the service keeps the first entry of a key only).
    static constexpr const char* _lastEntrySecondsKey = PrefKeys::LastSessionEntrySeconds;
    static constexpr const char* _retrySessionDataKey = "RetrySessionData";
    static constexpr const char* _retrySessionSuccessDataKey = "RetrySessionSuccess";

    ZalGmSessionReporting();
    ~ZalGmSessionReporting();
    ZalGmSessionReporting(const ZalGmSessionReporting&) = delete;
    ZalGmSessionReporting& operator=(const ZalGmSessionReporting&) = delete;

    // One impression record (merged by network + "_" + format).
    void SaveAdWatched(const ImpressionData& impressionData);
    // One ad of a format: Banner, Interstitial or RewardedVideo.
    void SaveAdWatched(ZaltroUtils::Models::AdFormat adFormat);

    // Adds `duration` seconds to the stored total when `updateDuration`, then reports (once the
    // client is initialized and no upload runs).
    void ReportSession(int duration, bool updateDuration);
    void ReportSessionForLegacyMarketing();
    // Seals and uploads; the part up to the request runs now, the rest when it completes.
    void ReportSessionForImpressionBasedMarketing(bool updateDuration);
    void NotifyServerWithKeys();

    void StartIntervalRoutine();
    void StopIntervalRoutine();
    void RestartTimer();
    void HandleTimerAndReportSession(bool shouldStop);
    void ClearImpressionData();

    void OnPauseStateChanged(bool paused);
    void OnFocusStateChanged(bool focused);
    // The seconds since the last report are stored, so the next start seals them.
    void OnApplicationQuit();
    void OnAuthorizationStatusChanged(Models::IDFAAuthorizationStatus status);
    void OnIDFANativeUiAuthorizationInitiated(bool atStart, bool isInitial, int count);

    // Stored values.
    static std::string RawImpressionData();
    static std::string SentSessionData();
    static std::string UpdatedSessionDataKeyString();
    static int Duration();

    bool IsSessionDataUpdateInProgress() const { return _isSessionDataUpdateInProgress; }
    bool IsIntervalRoutineRunning() const;
    const Engine::Stopwatch& Stopwatch() const { return _stopwatch; }
    int RewardedCount() const { return _rewardedCountInCurrentSession; }
    int InterstitialCount() const { return _interstitialCountInCurrentSession; }
    int BannerCount() const { return _bannerCountInCurrentSession; }

protected:
    Engine::Routine SendSessionDataInInterval();
    Engine::Routine NotifyServerWithKeysRoutine();
    void OnSessionDataUploaded(std::shared_ptr<Engine::HttpRequest> request, std::vector<std::string> sentKeys, int duration);
    // A key not used by an earlier entry of this run: the server keeps one entry per key.
    std::string NewEntryKey();
    static void SetRawImpressionData(const std::string& v);
    static void SetSentSessionData(const std::string& v);
    static void SetUpdatedSessionDataKeyString(const std::string& v);
    static void SetDuration(int v);
    static bool IsLegacyMode();

    bool _isSessionDataUpdateInProgress = false;
    int _rewardedCountInCurrentSession = 0;
    int _interstitialCountInCurrentSession = 0;
    int _bannerCountInCurrentSession = 0;
    ZaltroCoroutine::ZalCoroutinePtr _sendSessionDataInIntervalEnumerator;
    Engine::Stopwatch _stopwatch;
    // Insertion order matters for the stored container: keys in the order first seen.
    std::vector<std::string> _impressionOrder;
    std::unordered_map<std::string, ImpressionData> _impressionDataCollection;
    int64_t _lastEntrySeconds = 0;
    bool _lastEntrySecondsLoaded = false;
    bool _hostSubscribed = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true); // guards completions after destruction
    ZaltroLog::ZalLog _log;
};

} // namespace ZaltroGM
