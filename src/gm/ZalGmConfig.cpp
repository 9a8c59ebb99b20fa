/*
 * Gathers what identifies this install to the GM service and keeps the lasting part in
 * PlayerPrefs. Construction settles the device id, reads the device facts, detects a first start
 * and then requests the advertising id, whose answer comes through a callback. The stored
 * properties go to the preference store on each call and hold no copy, while the device id,
 * language and first-session flag are read once into fields.
 */
#include "gm/ZalGmConfig.h"

#include <memory>

#include "gm/ZalGm.h"
#include "gm/ZalGmHelper.h"
#include "platform/app/Application.h"
#include "platform/prefs/PlayerPrefs.h"
#include "util/DeviceUtility.h"

namespace ZaltroGM {

using Engine::PlayerPrefs;
using ZaltroUtils::DateTime;

ZalGmConfig::ZalGmConfig(int32_t gameId, std::string secretKey)
    : GameId(gameId), SecretKey(std::move(secretKey)), Log("ZalGmConfig", ZaltroLog::DebugLevels::Debug) {
    // The device id is fixed at the first start and reused afterwards; a device id given to the
    // program replaces the saved one (and is kept from then on).
    DeviceId = SavedDeviceId();
    // A given id equal to the saved one fails this test, so nothing is rewritten.
    if (auto given = ZaltroUtils::DeviceUtility::GivenDeviceId(); given && *given != DeviceId) {
        DeviceId = *given;
        SetSavedDeviceId(DeviceId);
    } else if (DeviceId.empty()) {
        DeviceId = ZaltroUtils::DeviceUtility::GetDeviceUniqueId();
        SetSavedDeviceId(DeviceId);
    }
    Language = Engine::Application::systemLanguage();
    DeviceModel = ZaltroUtils::DeviceUtility::GetDeviceModel();
    DeviceOs = ZaltroUtils::DeviceUtility::GetDeviceOs();
    // The key's presence is the marker, not its value: the 0 stored below already makes the next
    // start a later session.
    if (PlayerPrefs::HasKey(IsFirstSessionKey)) {
        IsFirstSession = false;
    } else {
        IsFirstSession = true;
        PlayerPrefs::SetInt(IsFirstSessionKey, 0);
        // The install's first open is reported once the service first answers, in this run or,
        // when this one ends before that, a later one.
        PlayerPrefs::SetInt(PrefKeys::FirstOpenPending, 1);
        // Written on the first start only, so UserAge keeps counting from the same day in later
        // runs.
        SetInitialLaunchTime(DateTime::UtcNow());
    }
    // Comes last so that the callback finds the other fields filled in, however early it runs.
    GetAdvertisingId();
}

ZalGmConfig::~ZalGmConfig() = default;

void ZalGmConfig::GetAdvertisingId() {
    // The answer may come after this object is gone (the platform keeps the callback).
    std::weak_ptr<bool> alive = _alive;
    Engine::Application::RequestAdvertisingIdentifierAsync(
        [this, alive](const std::string& advertisingId, bool trackingEnabled, const std::string& error) {
            // The captured pointer doesn't keep the object alive; _alive expires with it, so this
            // test must precede any use of a member.
            if (alive.expired()) return;
            OnAdvertisingIdReceived(advertisingId, trackingEnabled, error);
        });
}

void ZalGmConfig::OnAdvertisingIdReceived(const std::string& advertisingId, bool trackingEnabled, const std::string& error) {
    Log.Debug("Advertising Id Received. Id: " + advertisingId + ", TrackingEnabled: " + (trackingEnabled ? "True" : "False") +
              (error.empty() ? "" : ", Error: " + error));
    // Set before the branch, so it also becomes true when no id is available.
    IsAdvertisingIdReceived = true;
    if (advertisingId == NoAdvertisingId) {
        // The key exists from here on, so AdvertisingId() returns an empty string instead of
        // nullopt, and listeners aren't told.
        SetAdvertisingId("");
        return;
    }
    SetAdvertisingId(advertisingId);
    // Raised after storing, so listeners can already read the new value through AdvertisingId().
    AdvertisingIdReceived.Raise();
}

int32_t ZalGmConfig::PlatformId() const {
    switch (Engine::Application::platform()) {
    case Engine::RuntimePlatform::IPhonePlayer: return 1;
    case Engine::RuntimePlatform::Android: return 2;
    default: return ZalGm::SimulatePlatform;
    }
}

std::optional<std::string> ZalGmConfig::AdvertisingId() const {
    if (!PlayerPrefs::HasKey(AdvertisingIdKey)) return std::nullopt;
    return PlayerPrefs::GetString(AdvertisingIdKey);
}
void ZalGmConfig::SetAdvertisingId(const std::string& value) { PlayerPrefs::SetString(AdvertisingIdKey, value); }

std::optional<std::string> ZalGmConfig::PushToken() const {
    if (!PlayerPrefs::HasKey(PushTokenKey)) return std::nullopt;
    return PlayerPrefs::GetString(PushTokenKey);
}
void ZalGmConfig::SetPushToken(const std::string& value) { PlayerPrefs::SetString(PushTokenKey, value); }

float ZalGmConfig::ClientVersion() const {
    return ZalGmHelper::TryParseFloat(Engine::Application::version()).value_or(0.0f);
}

// The stored launch date has no time of day, so the count steps at midnight UTC: a first start on
// 7 March at 23:00 gives 1 at 01:00 on 8 March.
int32_t ZalGmConfig::UserAge() const { return static_cast<int32_t>((DateTime::UtcNow() - InitialLaunchTime()).Days()); }

DateTime ZalGmConfig::ReadDate(const char* key) {
    // The fallback isn't written back, so a missing launch date gives a UserAge of 0 on each call.
    if (!PlayerPrefs::HasKey(key)) return DateTime::UtcNow();
    auto parsed = DateTime::ParseInvariant(PlayerPrefs::GetString(key));
    return parsed ? *parsed : DateTime::UtcNow();
}

void ZalGmConfig::WriteDate(const char* key, DateTime value) {
    PlayerPrefs::SetString(key, value.ToLongDateStringEnGb());
}

DateTime ZalGmConfig::InitialLaunchTime() const { return ReadDate(InitialLaunchTimeKey); }
// The ticks pass through unshifted, so the caller must supply UTC time.
void ZalGmConfig::SetInitialLaunchTime(DateTime value) {
    // Every date of this client is already UTC; only the kind is marked.
    WriteDate(InitialLaunchTimeKey, DateTime(value.Ticks(), ZaltroUtils::DateTimeKind::Utc));
}
DateTime ZalGmConfig::LastActiveAt() const { return ReadDate(LastActiveAtKey); }
void ZalGmConfig::SetLastActiveAt(DateTime value) { WriteDate(LastActiveAtKey, value); }

// The default 0 makes an absent flag read as false, as in the two getters below.
bool ZalGmConfig::IsAttributionUpdated() const { return PlayerPrefs::GetInt(IsAttributionUpdatedKey, 0) == 1; }
void ZalGmConfig::SetIsAttributionUpdated(bool v) { PlayerPrefs::SetInt(IsAttributionUpdatedKey, v ? 1 : 0); }
bool ZalGmConfig::IsPushTokenSent() const { return PlayerPrefs::GetInt(IsPushTokenSentKey, 0) == 1; }
void ZalGmConfig::SetIsPushTokenSent(bool v) { PlayerPrefs::SetInt(IsPushTokenSentKey, v ? 1 : 0); }
bool ZalGmConfig::IsAdvertisingIdUpdated() const { return PlayerPrefs::GetInt(AdvertisingIdUpdatedKey, 0) == 1; }
void ZalGmConfig::SetIsAdvertisingIdUpdated(bool v) { PlayerPrefs::SetInt(AdvertisingIdUpdatedKey, v ? 1 : 0); }

void PrefKeys::ClearAll() {
    // Fields of a living ZalGmConfig keep their values; the next one constructed sees a first
    // start.
    for (const char* key : All) PlayerPrefs::DeleteKey(key);
}

// The constructor takes the empty default as the sign that no id was saved yet.
std::string ZalGmConfig::SavedDeviceId() const { return PlayerPrefs::GetString(DeviceIdKey, ""); }
void ZalGmConfig::SetSavedDeviceId(const std::string& value) { PlayerPrefs::SetString(DeviceIdKey, value); }

} // namespace ZaltroGM
