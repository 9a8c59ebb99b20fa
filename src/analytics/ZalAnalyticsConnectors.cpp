#include "analytics/ZalAnalyticsConnectors.h"

#include "gm/ZalGm.h"
#include "platform/sdk/EngineAnalytics.h"
#include "platform/sdk/GameAnalytics.h"

namespace ZaltroAnalytics {

// --- GameAnalytics ---

void ZalGameAnalyticsConnector::InitializeConnector() {
    ZalAnalyticsConnectorBase::InitializeConnector();
    Log().Debug("Waiting for Game Master to initialize.");
    std::weak_ptr<ZalAnalyticsConnectorBase> weak = weak_from_this();
    ZaltroGM::ZalGm::DoAfterInitialized([weak] {
        auto self = std::static_pointer_cast<ZalGameAnalyticsConnector>(weak.lock());
        if (!self || self->_sdkInitialized) return;
        Log().Debug("Game Master initialized. Initializing the SDK.");
        Engine::GameAnalytics::SetCustomId(std::to_string(ZaltroGM::ZalGm::PlayerId));
        Log().Debug("Starting  to initialize the SDK");
        Log().Debug("Initializing the GameAnalytics SDK");
        Engine::GameAnalytics::Initialize();
        self->_sdkInitialized = true;
        auto held = std::move(self->_heldEventIds);
        self->_heldEventIds.clear();
        for (const auto& id : held) self->SendDesignEvent(id);
    });
}

void ZalGameAnalyticsConnector::Report(const std::string& eventName, std::optional<float> valueToSum,
                                       const AnalyticsParameters& parameters) {
    ZalAnalyticsConnectorBase::Report(eventName, valueToSum, parameters);
    std::weak_ptr<ZalAnalyticsConnectorBase> weak = weak_from_this();
    // The value to sum is not forwarded.
    ZaltroGM::ZalGm::DoAfterInitialized([weak, eventName, parameters] {
        auto self = std::static_pointer_cast<ZalGameAnalyticsConnector>(weak.lock());
        if (!self) return;
        std::string id = MapDictionaryToHierarchyString(eventName, parameters);
        // A report scheduled before the SDK's own initialization step may run first (both wait
        // on the same GM initialization); it waits for the SDK instead of being dropped by it.
        if (!self->_sdkInitialized) self->_heldEventIds.push_back(std::move(id));
        else self->SendDesignEvent(id);
    });
}

void ZalGameAnalyticsConnector::SendDesignEvent(const std::string& eventId) {
    Log().Debug("Game Analytics sending New Design Event");
    Engine::GameAnalytics::NewDesignEvent(eventId);
}

std::string ZalGameAnalyticsConnector::MapDictionaryToHierarchyString(const std::string& eventName,
                                                                     const AnalyticsParameters& inputDictionary) {
    std::string id = eventName;
    if (inputDictionary.is_null()) return id;
    if (inputDictionary.empty()) {
        Log().Debug("You have tried to send an event with empty parameters dictionary in " + eventName +
                    " event. You either forgot to add keys in that dictionary, or unnecessarily added that "
                    "parameter variable.");
        return id;
    }
    if (!inputDictionary.is_object()) return id;
    int taken = 0;
    for (auto it = inputDictionary.begin(); it != inputDictionary.end() && taken < MaxHierarchyParameters; ++it, ++taken)
        id += ":" + it.key() + "_" + ValueText(it.value());
    return id;
}

// --- the engine's analytics service ---

std::string ZalEngineAnalyticsConnector::ConnectorName() const { return Engine::EngineAnalytics::ProductName; }

void ZalEngineAnalyticsConnector::Report(const std::string& eventName, std::optional<float> valueToSum,
                                         const AnalyticsParameters& parameters) {
    ZalAnalyticsConnectorBase::Report(eventName, valueToSum, parameters);
    Log().Debug(ConnectorName() + " sending new Custom Event");
    // The value to sum is not forwarded; the service's result is not inspected.
    (void)Engine::EngineAnalytics::CustomEvent(eventName, parameters);
}

} // namespace ZaltroAnalytics
