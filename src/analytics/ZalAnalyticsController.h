#pragma once
// The analytics relay: one call for every custom event of the game,
//   ZaltroAnalytics::ZalAnalyticsController::Report("Test Event 1", std::nullopt,
//                                                   Params({{"TestKey1", "TestValue1"}}));
// fanned out to the connectors (the engine's analytics service and GameAnalytics). The controller
// is a component of the first scene that survives scene loads; when it is created it makes its
// connectors, schedules "FirstOpen" for the first session of the install and lets the connectors
// start listening. Events reported while no connector listens are dropped.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "analytics/AnalyticsTypes.h"
#include "analytics/ZalAnalyticsConnectorBase.h"
#include "gm/ZalGmConfig.h"
#include "platform/core/Component.h"
#include "util/RuntimeReset.h"
#include "util/ZalLog.h"

namespace ZaltroAnalytics {

class ZalAnalyticsController : public Engine::Component {
public:
    // Every event passes through it: (eventName, valueToSum, parameters).
    static inline ZaltroUtils::StaticEvent<std::string, std::optional<float>, AnalyticsParameters> ReportSent;
    // Raised once the controller has started; the connectors start listening on it.
    static inline ZaltroUtils::StaticEvent<> AnalyticsControllerInitialized;

    static constexpr const char* _firstLevelCompletedKey = ZaltroGM::PrefKeys::FirstLevelCompleted;
    // Left by earlier builds that reported the first completed level through Facebook.
    static constexpr const char* LegacyFacebookFirstLevelCompletedKey = "facebookFirstLevelCompleted";
    static constexpr const char* FirstOpenEvent = "FirstOpen";
    static constexpr const char* FirstLevelCompletedEvent = "FirstLevelCompleted";

    // Raises ReportSent with the arguments unchanged.
    static void Report(const std::string& eventName, std::optional<float> valueToSum = std::nullopt,
                       const AnalyticsParameters& parameters = nullptr);
    // "FirstLevelCompleted", once per install.
    static void ReportFirstLevelCompleted();

    static bool FirstLevelCompleted();
    static void SetFirstLevelCompleted(bool value);

    const std::map<SupportedAnalyticsTools, std::shared_ptr<ZalAnalyticsConnectorBase>>& Connectors() const {
        return _zaltroAnalyticsConnectors;
    }

    static ZaltroLog::ZalLog& Log();

protected:
    void Awake() override;

private:
    void AddConnectors();
    void Initialize();
    static void TransferFacebookPref();

    std::map<SupportedAnalyticsTools, std::shared_ptr<ZalAnalyticsConnectorBase>> _zaltroAnalyticsConnectors;
};

} // namespace ZaltroAnalytics
