#pragma once
// The install's identity as the GM service sees it, and its stored part in the preference store.
//
// Every preference key of the GM client and the parts around it is listed in PrefKeys below; the
// other GM classes use these constants. Booleans are stored as the integers 1 and 0 and read as
// true exactly when the stored integer is 1. Dates are stored as British long-date text
// ("07 March 2024"): only the day is kept.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "util/DateTimeExtensions.h"
#include "util/RuntimeReset.h"
#include "util/ZalLog.h"

namespace ZaltroGM {

// The single list of preference keys used by the GM client and its neighbours.
namespace PrefKeys {
inline constexpr const char* DeviceId = "gmDeviceId";
inline constexpr const char* IsFirstTime = "gmIsFirstTime";
inline constexpr const char* InitialLaunchTime = "gmInitialLaunchTime";
inline constexpr const char* LastActiveAt = "gmLastActiveAt";
inline constexpr const char* AdvertisingId = "gmAdvertisingId";
inline constexpr const char* AdvertisingIdUpdated = "gmAdvertisingIdUpdated";
inline constexpr const char* PushToken = "gmPushToken";
inline constexpr const char* IsPushTokenSent = "gmIsPushTokenSent";
inline constexpr const char* IsAttributionUpdated = "gmIsAttributionUpdated";
inline constexpr const char* RemoteSettings = "settings";
inline constexpr const char* QualitySetting = "qualitySetting";
inline constexpr const char* LiveTuneEnabled = "LiveTuneEnabled";
inline constexpr const char* IsCustomBuildNumberUsageForced = "IsCustomBuildNumberUsageForced";
inline constexpr const char* CustomBuildNumber = "CustomBuildNumber";
inline constexpr const char* PlayerProgress = "gmPlayerProgress";
inline constexpr const char* NonFinalizedPlayerProgress = "gmNonFinalizedPlayerProgress";
inline constexpr const char* ProgressGameStart = "gmProgressGameStart";
inline constexpr const char* ProgressLevel = "gmProgressLevel";
inline constexpr const char* RawImpressionData = "gmRawImpressionData";
inline constexpr const char* SentImpressionData = "gmSentImpressionData";
inline constexpr const char* UpdatedSessionDataKeys = "gmUpdatedSessionDataKeys";
inline constexpr const char* SessionDuration = "gmSessionDuration";
inline constexpr const char* LastSessionEntrySeconds = "gmLastSessionEntrySeconds";
inline constexpr const char* HeldAnalyticsEvents = "gmHeldAnalyticsEvents";
inline constexpr const char* FirstOpenPending = "gmFirstOpenPending";
inline constexpr const char* IdfaAuthorizationRequested = "idfaAuthorizationRequested";
inline constexpr const char* IdfaAuthorizationTotalTryCount = "idfaAuthorizationTotalTryCount";
inline constexpr const char* IdfaAuthorizationInGameInitialShown = "idfaAuthorizationInGameInitialShown";
inline constexpr const char* FirstLevelCompleted = "gmFirstLevelCompleted";

// Every key above, once. A key the client writes that is missing here survives ClearAll.
inline constexpr const char* All[] = {
    DeviceId, IsFirstTime, InitialLaunchTime, LastActiveAt, AdvertisingId, AdvertisingIdUpdated, PushToken,
    IsPushTokenSent, IsAttributionUpdated, RemoteSettings, QualitySetting, LiveTuneEnabled,
    IsCustomBuildNumberUsageForced, CustomBuildNumber, PlayerProgress, NonFinalizedPlayerProgress, ProgressGameStart,
    ProgressLevel, RawImpressionData, SentImpressionData, UpdatedSessionDataKeys, SessionDuration,
    LastSessionEntrySeconds, HeldAnalyticsEvents, FirstOpenPending, IdfaAuthorizationRequested, IdfaAuthorizationTotalTryCount,
    IdfaAuthorizationInGameInitialShown, FirstLevelCompleted,
};
// Deletes every key of the list from the preference store (a fresh install as the GM client sees it).
void ClearAll();
} // namespace PrefKeys

class ZalGmConfig {
public:
    static constexpr const char* InitialLaunchTimeKey = PrefKeys::InitialLaunchTime;
    static constexpr const char* IsFirstSessionKey = PrefKeys::IsFirstTime;
    static constexpr const char* LastActiveAtKey = PrefKeys::LastActiveAt;
    static constexpr const char* IsAttributionUpdatedKey = PrefKeys::IsAttributionUpdated;
    static constexpr const char* PushTokenKey = PrefKeys::PushToken;
    static constexpr const char* IsPushTokenSentKey = PrefKeys::IsPushTokenSent;
    static constexpr const char* DeviceIdKey = PrefKeys::DeviceId;
    static constexpr const char* AdvertisingIdUpdatedKey = PrefKeys::AdvertisingIdUpdated;
    static constexpr const char* AdvertisingIdKey = PrefKeys::AdvertisingId;
    // What the platform answers when no advertising id is available.
    static constexpr const char* NoAdvertisingId = "00000000-0000-0000-0000-000000000000";

    // Raised when a usable advertising id has been stored.
    static inline ZaltroUtils::StaticEvent<> AdvertisingIdReceived;

    // In order: stores the id and key, fixes the device id (first start only), reads language,
    // model and OS, recognises the first start ("gmIsFirstTime"), asks for the advertising id.
    ZalGmConfig(int32_t gameId, std::string secretKey);
    ~ZalGmConfig();
    ZalGmConfig(const ZalGmConfig&) = delete;
    ZalGmConfig& operator=(const ZalGmConfig&) = delete;

    // Asks the platform; the answer arrives in OnAdvertisingIdReceived.
    void GetAdvertisingId();
    void OnAdvertisingIdReceived(const std::string& advertisingId, bool trackingEnabled, const std::string& error);
    // Always "NotIntegrated".
    static std::string GetNonEmptyRefSource() { return "NotIntegrated"; }

    const int32_t GameId;
    // Sent with every request; never logged.
    const std::string SecretKey;
    // Set when the platform's advertising-id callback has arrived, whatever it said.
    bool IsAdvertisingIdReceived = false;
    std::string DeviceId;
    std::string DeviceModel;
    std::string DeviceOs;
    std::string Language;
    bool IsFirstSession = false;
    // From the handshake; not stored.
    int32_t AbTestId = 0;
    int32_t AbTestGroup = 0;

    // 1 on the iPhone platform, 2 on Android, otherwise ZalGm::SimulatePlatform.
    int32_t PlatformId() const;
    // Always 3.
    uint8_t Environment() const { return 3; }
    // "gmAdvertisingId"; nullopt when absent.
    std::optional<std::string> AdvertisingId() const;
    void SetAdvertisingId(const std::string& value);
    // "gmPushToken"; nullopt when absent.
    std::optional<std::string> PushToken() const;
    void SetPushToken(const std::string& value);
    // The application's version read as a decimal number ("1.5" → 1.5, "1.10" → 1.1); a version
    // that is not a decimal number reads as 0.
    float ClientVersion() const;
    // Whole days from InitialLaunchTime to now (UTC), truncated toward zero.
    int32_t UserAge() const;
    // Stored dates; an absent or unreadable date reads as now (UTC).
    ZaltroUtils::DateTime InitialLaunchTime() const;
    void SetInitialLaunchTime(ZaltroUtils::DateTime value); // converted to UTC first
    ZaltroUtils::DateTime LastActiveAt() const;
    void SetLastActiveAt(ZaltroUtils::DateTime value);
    bool IsAttributionUpdated() const;
    void SetIsAttributionUpdated(bool value);
    bool IsPushTokenSent() const;
    void SetIsPushTokenSent(bool value);
    bool IsAdvertisingIdUpdated() const;
    void SetIsAdvertisingIdUpdated(bool value);
    // "gmDeviceId"; empty when absent.
    std::string SavedDeviceId() const;
    void SetSavedDeviceId(const std::string& value);

    ZaltroLog::ZalLog Log;

private:
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true); // guards late platform callbacks
    static ZaltroUtils::DateTime ReadDate(const char* key);
    static void WriteDate(const char* key, ZaltroUtils::DateTime value);
};

} // namespace ZaltroGM
