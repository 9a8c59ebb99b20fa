#pragma once
// The two connectors: GameAnalytics (design events, sent once the GM client has a player id) and
// the engine's analytics service (custom events with every parameter).
#include <string>
#include <vector>

#include "analytics/ZalAnalyticsConnectorBase.h"

namespace ZaltroAnalytics {

class ZalGameAnalyticsConnector : public ZalAnalyticsConnectorBase {
public:
    std::string ConnectorName() const override { return "Game Analytics"; }
    // Listens, then once the GM client is initialized sets the SDK's user id to the player id and
    // initializes the SDK.
    void InitializeConnector() override;
    // Sends a design event "<event>:<key>_<value>..." once the GM client is initialized. Events
    // that are due before the SDK has been initialized wait for it and follow in order (the SDK
    // drops design events sent before its initialization).
    void Report(const std::string& eventName, std::optional<float> valueToSum,
                const AnalyticsParameters& parameters) override;

    // The design-event id: the event name followed by ":" key "_" value for the first four
    // parameters in their order; later ones are left out.
    static std::string MapDictionaryToHierarchyString(const std::string& eventName,
                                                      const AnalyticsParameters& inputDictionary);

    static constexpr int MaxHierarchyParameters = 4;

private:
    void SendDesignEvent(const std::string& eventId);
    bool _sdkInitialized = false;
    std::vector<std::string> _heldEventIds;
};

class ZalEngineAnalyticsConnector : public ZalAnalyticsConnectorBase {
public:
    std::string ConnectorName() const override;
    void Report(const std::string& eventName, std::optional<float> valueToSum,
                const AnalyticsParameters& parameters) override;
};

} // namespace ZaltroAnalytics
