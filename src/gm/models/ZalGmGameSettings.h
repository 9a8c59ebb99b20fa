#pragma once
// Server-side game settings of the GM service, and the host's editor-authored part of them.
#include <optional>
#include <string>

#include "platform/json/Json.h"

namespace ZaltroGM {

// The service sends this as a JSON object whose keys are the field names below. Local values come
// first (from the host); CopyFrom merges the server's in after the handshake.
class ZalGmGameSettings {
public:
    ZalGmGameSettings() = default;
    ZalGmGameSettings(std::string appStoreId, bool legacyMarketingEnabled, bool subscriptionEnabled,
                      bool persistentProgressEnabled);

    // Reads the service's JSON text (never throws). Strings absent or null stay unset, so that
    // CopyFrom keeps the local value; absent booleans read as false, an absent version as 0.
    static ZalGmGameSettings FromJsonText(const std::string& text);
    static ZalGmGameSettings FromJson(const Engine::Json& value);
    // The JSON object of the serialised fields (PersistentProgressEnabled is never written).
    Engine::Json ToJson() const;

    // Merges the server's values in:
    // - the seven Adjust tokens and appStoreId only when the incoming value is set (empty counts);
    // - minClientVersion only when its magnitude is above the smallest positive float;
    // - the six server switches always (absent means false);
    // - PersistentProgressEnabled never.
    void CopyFrom(const ZalGmGameSettings& other);

    std::string AdjustFirstOpenEventToken() const { return adjustFirstOpenEvent.value_or(""); }
    std::string AdjustFirstLevelCompletedEvent() const { return adjustFirstLevelCompletedEvent.value_or(""); }
    std::string AdjustInterstitialAttemptEvent() const { return adjustInterstitialAttemptEvent.value_or(""); }
    std::string AdjustInterstitialShowEvent() const { return adjustInterstitialShowEvent.value_or(""); }
    std::string AdjustRewardedShowEvent() const { return adjustRewardedShowEvent.value_or(""); }
    std::string AdjustPaymentInitEventToken() const { return adjustPaymentInitEvent.value_or(""); }
    std::string AdjustGiftEventToken() const { return adjustGiftEvent.value_or(""); }
    float MinClientVersion() const { return minClientVersion; }
    std::string AppStoreId() const { return appStoreId.value_or(""); }
    bool TrackProgress() const { return trackProgress; }
    bool PushEnabled() const { return pushEnabled; }
    bool LiveTuneEnabled() const { return liveTuneEnabled; }
    bool SubscriptionEnabled() const { return subscriptionEnabled; }
    bool LeaderboardEnabled() const { return leaderboardEnabled; }
    bool LegacyMarketingEnabled() const { return legacyMarketingEnabled; }

    // Wire fields, in the service's order. Unset strings are "null" on the wire.
    std::optional<std::string> adjustFirstOpenEvent;
    std::optional<std::string> adjustFirstLevelCompletedEvent;
    std::optional<std::string> adjustInterstitialAttemptEvent;
    std::optional<std::string> adjustInterstitialShowEvent;
    std::optional<std::string> adjustRewardedShowEvent;
    std::optional<std::string> adjustPaymentInitEvent;
    std::optional<std::string> adjustGiftEvent;
    float minClientVersion = 0;
    std::optional<std::string> appStoreId;
    bool trackProgress = false;
    bool pushEnabled = false;
    bool liveTuneEnabled = false;
    bool subscriptionEnabled = false;
    bool leaderboardEnabled = false;
    bool legacyMarketingEnabled = false;

    // Set only locally, from the host's settings; never read from or written to JSON.
    bool PersistentProgressEnabled = false;
};

// The host's own settings record (set per game in its configuration, not in code). Only the first
// two travel with the game's configuration; the last two are not persisted and start false.
struct GameSettings {
    std::string AppStoreId;
    bool PersistentProgressEnabled = false;
    bool SubscriptionEnabled = false;
    bool LegacyMarketingEnabled = false;
};

} // namespace ZaltroGM
