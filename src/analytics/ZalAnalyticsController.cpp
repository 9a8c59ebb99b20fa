/*
 * Starts the analytics relay and feeds it the milestone events. Awake creates the connectors,
 * whose constructors subscribe to the initialized event, and raises that event afterwards, so the
 * order of the two steps must stay. Reports then fan out through a static event, while flags in
 * the preference store decide whether a milestone is still due.
 */
#include "analytics/ZalAnalyticsController.h"

#include "analytics/ZalAnalyticsConnectors.h"
#include "gm/ZalGm.h"
#include "gm/ZalGmConfig.h"
#include "platform/core/GameObject.h"
#include "platform/prefs/PlayerPrefs.h"

namespace ZaltroAnalytics {

ZaltroLog::ZalLog& ZalAnalyticsController::Log() {
    static ZaltroLog::ZalLog log("ZalAnalyticsController", ZaltroLog::DebugLevels::Debug);
    return log;
}

bool ZalAnalyticsController::FirstLevelCompleted() {
    return Engine::PlayerPrefs::GetInt(_firstLevelCompletedKey, 0) == 1;
}

void ZalAnalyticsController::SetFirstLevelCompleted(bool value) {
    Engine::PlayerPrefs::SetInt(_firstLevelCompletedKey, value ? 1 : 0);
}

void ZalAnalyticsController::Report(const std::string& eventName, std::optional<float> valueToSum,
                                    const AnalyticsParameters& parameters) {
    ReportSent.Raise(eventName, valueToSum, parameters);
}

void ZalAnalyticsController::ReportFirstLevelCompleted() {
    if (FirstLevelCompleted()) return;
    // Set before reporting, so a report handler that calls back into this method returns early
    // instead of reporting again.
    SetFirstLevelCompleted(true);
    Report(FirstLevelCompletedEvent);
}

void ZalAnalyticsController::Awake() {
    gameObject()->DontDestroyOnLoad();
    AddConnectors();
    Initialize();
}

void ZalAnalyticsController::AddConnectors() {
    _zaltroAnalyticsConnectors[SupportedAnalyticsTools::EngineAnalytics] = std::make_shared<ZalEngineAnalyticsConnector>();
    _zaltroAnalyticsConnectors[SupportedAnalyticsTools::GameAnalytics] = std::make_shared<ZalGameAnalyticsConnector>();
}

void ZalAnalyticsController::Initialize() {
    Log().Debug("Initializing the controller.");
    TransferFacebookPref();
    ZaltroGM::ZalGm::DoAfterInitialized([] {
        // The first session's open, also when that session ended before the service answered.
        const bool pending = Engine::PlayerPrefs::GetInt(ZaltroGM::PrefKeys::FirstOpenPending, 0) == 1;
        // Either condition is enough. Without a config only the pending flag counts.
        if (!pending && !(ZaltroGM::ZalGm::Config() && ZaltroGM::ZalGm::Config()->IsFirstSession)) return;
        // Removed before the report, so that a later start does not send the event again on
        // account of this flag.
        Engine::PlayerPrefs::DeleteKey(ZaltroGM::PrefKeys::FirstOpenPending);
        Report(FirstOpenEvent);
    });
    AnalyticsControllerInitialized.Raise();
}

void ZalAnalyticsController::TransferFacebookPref() {
    // Only the presence of the old key counts, not its value. It is left in place, so each start
    // sets the flag again with the same result, and ReportFirstLevelCompleted stays silent for
    // these players.
    if (!Engine::PlayerPrefs::HasKey(LegacyFacebookFirstLevelCompletedKey)) return;
    Log().Debug("Replacing facebook level completed key.");
    SetFirstLevelCompleted(true);
}

} // namespace ZaltroAnalytics
