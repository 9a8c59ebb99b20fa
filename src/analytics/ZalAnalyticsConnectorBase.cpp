/*
 * Ties a connector to the controller's two static events. Construction subscribes to the
 * initialized event only; when that is raised, InitializeConnector subscribes to the sent reports,
 * and from then on each one reaches the virtual Report.
 */
#include "analytics/ZalAnalyticsConnectorBase.h"

#include "analytics/ZalAnalyticsController.h"

namespace ZaltroAnalytics {

ZaltroLog::ZalLog& ZalAnalyticsConnectorBase::Log() {
    static ZaltroLog::ZalLog log("ZalAnalyticsConnectorBase", ZaltroLog::DebugLevels::Debug);
    return log;
}

ZalAnalyticsConnectorBase::ZalAnalyticsConnectorBase() {
    // Called through the virtual so that each connector's own initialization runs.
    _initializedToken = ZalAnalyticsController::AnalyticsControllerInitialized.Subscribe([this] { InitializeConnector(); });
}

ZalAnalyticsConnectorBase::~ZalAnalyticsConnectorBase() {
    // Both handlers capture this, so they must be gone before the object is. A zero token means
    // that no subscription to reports was made.
    ZalAnalyticsController::AnalyticsControllerInitialized.Unsubscribe(_initializedToken);
    if (_reportToken) ZalAnalyticsController::ReportSent.Unsubscribe(_reportToken);
}

void ZalAnalyticsConnectorBase::InitializeConnector() {
    Log().Debug("Connector for " + ConnectorName() + " initializing.");
    // Without this check a second call would deliver each report twice and overwrite the first
    // token, leaving a handler that the destructor could not remove.
    if (!_reportToken)
        _reportToken = ZalAnalyticsController::ReportSent.Subscribe(
            [this](std::string eventName, std::optional<float> valueToSum, AnalyticsParameters parameters) {
                Report(eventName, valueToSum, parameters);
            });
    Log().Debug(ConnectorName() + " Connector listening...");
}

void ZalAnalyticsConnectorBase::Report(const std::string& /*eventName*/, std::optional<float> /*valueToSum*/,
                                       const AnalyticsParameters& /*parameters*/) {
    Log().Debug("Trying to send custom event report with " + ConnectorName());
}

} // namespace ZaltroAnalytics
