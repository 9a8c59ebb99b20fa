#pragma once
// Stand-in for the GameAnalytics SDK: the three calls the game makes, recorded in the SDK call log
// (SdkCallLog.h) under "GameAnalytics". Nothing leaves the machine.
#include <string>

namespace Engine {

class GameAnalytics {
public:
    GameAnalytics() = delete;

    // Recorded as "SetCustomId" {"customId": id}; kept for the design events that follow.
    static void SetCustomId(const std::string& customId);
    // Recorded as "Initialize" {"customId": ...}. A second call is recorded and changes nothing.
    static void Initialize();
    // Recorded as "NewDesignEvent" {"eventName": id, "customId": ..., "initialized": bool}. The
    // real SDK drops design events sent before initialization; the record shows whether that was so.
    static void NewDesignEvent(const std::string& eventName);

    static bool IsInitialized();
    static const std::string& CustomId();
};

} // namespace Engine
