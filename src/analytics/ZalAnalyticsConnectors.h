#pragma once
// The two connectors: GameAnalytics (design events, sent once the GM client has a player id) and
// the engine's analytics service (custom events with every parameter).
#include <cstdint>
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
    //
    // A held event is also kept in the preference store ("gmHeldAnalyticsEvents", as an offline
    // queue), so that one still held when the app quits is sent in a later run, first, once that
    // run's GM client is initialized. Each leaves the store as it is sent: none is sent twice.
    void Report(const std::string& eventName, std::optional<float> valueToSum,
                const AnalyticsParameters& parameters) override;

    // The design-event id: the event name followed by ":" key "_" value for the first four
    // parameters in their order; later ones are left out.
    static std::string MapDictionaryToHierarchyString(const std::string& eventName,
                                                      const AnalyticsParameters& inputDictionary);

    static constexpr int MaxHierarchyParameters = 4;

private:
    struct Held {
        int64_t serial = 0; // its entry in the stored queue
        std::string id;
    };
    void SendDesignEvent(const std::string& eventId);
    // The stored queue: [{"n": serial, "id": design-event id}, ...] in report order.
    static Engine::Json StoredQueue();
    int64_t Keep(const std::string& eventId);
    static void Forget(int64_t serial);
    void SendHeld(const Held& held);

    bool _sdkInitialized = false;
    bool _carriedOverRead = false;
    std::vector<Held> _carriedOver; // held by an earlier run
    std::vector<Held> _heldEventIds;
    int64_t _nextSerial = 1;
};

class ZalEngineAnalyticsConnector : public ZalAnalyticsConnectorBase {
public:
    std::string ConnectorName() const override;
    void Report(const std::string& eventName, std::optional<float> valueToSum,
                const AnalyticsParameters& parameters) override;
};

} // namespace ZaltroAnalytics
