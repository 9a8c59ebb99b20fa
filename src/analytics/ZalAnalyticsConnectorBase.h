#pragma once
// One analytics service behind the relay. A connector listens to ZalAnalyticsController's
// ReportSent once the controller has raised AnalyticsControllerInitialized, and forwards each
// event to its service.
#include <memory>
#include <optional>
#include <string>

#include "analytics/AnalyticsTypes.h"
#include "platform/core/Event.h"
#include "util/ZalLog.h"

namespace ZaltroAnalytics {

class ZalAnalyticsConnectorBase : public std::enable_shared_from_this<ZalAnalyticsConnectorBase> {
public:
    virtual ~ZalAnalyticsConnectorBase();
    ZalAnalyticsConnectorBase(const ZalAnalyticsConnectorBase&) = delete;
    ZalAnalyticsConnectorBase& operator=(const ZalAnalyticsConnectorBase&) = delete;

    virtual std::string ConnectorName() const = 0;
    // Starts listening to ReportSent (once; a second call changes nothing).
    virtual void InitializeConnector();
    virtual void Report(const std::string& eventName, std::optional<float> valueToSum,
                        const AnalyticsParameters& parameters);

    bool IsListening() const { return _reportToken != 0; }

    // Shared by every connector.
    static ZaltroLog::ZalLog& Log();

protected:
    // Subscribes InitializeConnector to ZalAnalyticsController::AnalyticsControllerInitialized.
    ZalAnalyticsConnectorBase();

private:
    Engine::EventToken _initializedToken = 0;
    Engine::EventToken _reportToken = 0;
};

} // namespace ZaltroAnalytics
