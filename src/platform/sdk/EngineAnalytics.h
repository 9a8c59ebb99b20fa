#pragma once
// Stand-in for the engine's own analytics service: custom events with a parameter dictionary,
// recorded in the SDK call log (SdkCallLog.h) under "EngineAnalytics".
#include <string>

#include "platform/json/Json.h"

namespace Engine {

enum class AnalyticsResult { Ok = 0, InvalidData = 1, NotInitialized = 2 };

class EngineAnalytics {
public:
    EngineAnalytics() = delete;

    // The service's product name (for log lines).
    static constexpr const char* ProductName = "Engine Analytics";

    // Recorded as "CustomEvent" {"eventName": name, "parameters": {...} or null}, parameters with
    // every entry in their order. An empty event name is refused (InvalidData) and not recorded.
    static AnalyticsResult CustomEvent(const std::string& eventName, const Json& parameters = nullptr);
};

} // namespace Engine
