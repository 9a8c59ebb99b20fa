/*
 * Converts game settings between JSON and typed fields, and lays one set over another.
 * FromJsonText parses the text and hands it to FromJson, which fills a default object key by key;
 * ToJson writes the same fifteen keys back. CopyFrom depends on FromJson leaving a missing string
 * unset. A key must be spelled alike in both directions, and a new serialised field needs a line
 * in FromJson, ToJson and CopyFrom.
 */
#include "gm/models/ZalGmGameSettings.h"

#include <cmath>
#include <limits>

namespace ZaltroGM {

namespace {

std::optional<std::string> ReadString(const Engine::Json& j, const char* key) {
    return Engine::JsonReader::GetString(j, key); // absent, null or another kind: unset
}

bool ReadBool(const Engine::Json& j, const char* key) { return Engine::JsonReader::GetBool(j, key, false); }

// An unset string becomes JSON null, so ToJson writes the key either way and ReadString turns the
// null back into unset.
Engine::Json StringOrNull(const std::optional<std::string>& s) { return s ? Engine::Json(*s) : Engine::Json(); }

} // namespace

// appStoreId becomes a set value even for an empty string, so ToJson then writes "" and not null.
// The three bools stand side by side, and a call that swaps two of them still compiles.
ZalGmGameSettings::ZalGmGameSettings(std::string appStoreId_, bool legacyMarketingEnabled_, bool subscriptionEnabled_,
                                     bool persistentProgressEnabled_)
    : appStoreId(std::move(appStoreId_)),
      subscriptionEnabled(subscriptionEnabled_),
      legacyMarketingEnabled(legacyMarketingEnabled_),
      PersistentProgressEnabled(persistentProgressEnabled_) {}

ZalGmGameSettings ZalGmGameSettings::FromJsonText(const std::string& text) {
    auto parsed = Engine::JsonReader::Parse(text);
    // Unparsable text gives the same defaults as JSON that is not an object, such as [1]. Merging
    // that result with CopyFrom keeps the strings and version but turns the six switches off.
    return parsed ? FromJson(*parsed) : ZalGmGameSettings();
}

ZalGmGameSettings ZalGmGameSettings::FromJson(const Engine::Json& j) {
    ZalGmGameSettings s;
    if (!j.is_object()) return s;
    s.adjustFirstOpenEvent = ReadString(j, "adjustFirstOpenEvent");
    s.adjustFirstLevelCompletedEvent = ReadString(j, "adjustFirstLevelCompletedEvent");
    s.adjustInterstitialAttemptEvent = ReadString(j, "adjustInterstitialAttemptEvent");
    s.adjustInterstitialShowEvent = ReadString(j, "adjustInterstitialShowEvent");
    s.adjustRewardedShowEvent = ReadString(j, "adjustRewardedShowEvent");
    s.adjustPaymentInitEvent = ReadString(j, "adjustPaymentInitEvent");
    s.adjustGiftEvent = ReadString(j, "adjustGiftEvent");
    // Narrowing rounds the number: 1.1 is held as about 1.10000002, so compare it with a float,
    // not with the double 1.1.
    s.minClientVersion = static_cast<float>(Engine::JsonReader::GetDouble(j, "minClientVersion", 0.0));
    s.appStoreId = ReadString(j, "appStoreId");
    s.trackProgress = ReadBool(j, "trackProgress");
    s.pushEnabled = ReadBool(j, "pushEnabled");
    s.liveTuneEnabled = ReadBool(j, "liveTuneEnabled");
    s.subscriptionEnabled = ReadBool(j, "subscriptionEnabled");
    s.leaderboardEnabled = ReadBool(j, "leaderboardEnabled");
    s.legacyMarketingEnabled = ReadBool(j, "legacyMarketingEnabled");
    return s;
}

Engine::Json ZalGmGameSettings::ToJson() const {
    Engine::Json j = Engine::Json::object();
    j["adjustFirstOpenEvent"] = StringOrNull(adjustFirstOpenEvent);
    j["adjustFirstLevelCompletedEvent"] = StringOrNull(adjustFirstLevelCompletedEvent);
    j["adjustInterstitialAttemptEvent"] = StringOrNull(adjustInterstitialAttemptEvent);
    j["adjustInterstitialShowEvent"] = StringOrNull(adjustInterstitialShowEvent);
    j["adjustRewardedShowEvent"] = StringOrNull(adjustRewardedShowEvent);
    j["adjustPaymentInitEvent"] = StringOrNull(adjustPaymentInitEvent);
    j["adjustGiftEvent"] = StringOrNull(adjustGiftEvent);
    j["minClientVersion"] = minClientVersion;
    j["appStoreId"] = StringOrNull(appStoreId);
    j["trackProgress"] = trackProgress;
    j["pushEnabled"] = pushEnabled;
    j["liveTuneEnabled"] = liveTuneEnabled;
    j["subscriptionEnabled"] = subscriptionEnabled;
    j["leaderboardEnabled"] = leaderboardEnabled;
    j["legacyMarketingEnabled"] = legacyMarketingEnabled;
    return j;
}

void ZalGmGameSettings::CopyFrom(const ZalGmGameSettings& o) {
    auto copyIfSet = [](std::optional<std::string>& to, const std::optional<std::string>& from) {
        if (from) to = from;
    };
    copyIfSet(adjustFirstOpenEvent, o.adjustFirstOpenEvent);
    copyIfSet(adjustFirstLevelCompletedEvent, o.adjustFirstLevelCompletedEvent);
    copyIfSet(adjustInterstitialAttemptEvent, o.adjustInterstitialAttemptEvent);
    copyIfSet(adjustInterstitialShowEvent, o.adjustInterstitialShowEvent);
    copyIfSet(adjustRewardedShowEvent, o.adjustRewardedShowEvent);
    copyIfSet(adjustPaymentInitEvent, o.adjustPaymentInitEvent);
    copyIfSet(adjustGiftEvent, o.adjustGiftEvent);
    copyIfSet(appStoreId, o.appStoreId);
    // The limit is about 1.4e-45, so in effect 0 means "not sent". A local 1.5 survives an
    // incoming 0 but gives way to 2.0. A NaN fails the comparison and is skipped too.
    if (std::fabs(o.minClientVersion) > std::numeric_limits<float>::denorm_min()) minClientVersion = o.minClientVersion;
    // A plain bool cannot tell absent from false, so a switch that is true locally turns false
    // when the incoming JSON lacks its key.
    trackProgress = o.trackProgress;
    pushEnabled = o.pushEnabled;
    liveTuneEnabled = o.liveTuneEnabled;
    subscriptionEnabled = o.subscriptionEnabled;
    leaderboardEnabled = o.leaderboardEnabled;
    legacyMarketingEnabled = o.legacyMarketingEnabled;
}

} // namespace ZaltroGM
