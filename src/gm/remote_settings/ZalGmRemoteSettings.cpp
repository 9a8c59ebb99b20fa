/*
 * Holds the settings set from the handshake and answers typed reads from it. The constructor
 * listens to two ZalGm events: a successful handshake installs and saves the new text, while a
 * failed or waiting connection loads the saved one. Both paths end in SetRemoteSettingsReceived,
 * whose flag opens or closes the getters. Reads go through Find, and the scalar getters then
 * convert the value's text. The set is static per-run state, so instances share it.
 */
#include "gm/remote_settings/ZalGmRemoteSettings.h"

#include "platform/prefs/PlayerPrefs.h"

namespace ZaltroGM::RemoteSettings {

ZalGmRemoteSettings::ZalGmRemoteSettings() {
    _initializedToken = ZalGm::Initialized.Subscribe(
        [this](const Engine::Json& p, const ZalGmGameSettings& g) { KelGmOnInitialized(p, g); });
    _statusToken = ZalGm::StatusChanged.Subscribe([this](ZalGm::InitializationStatus s) { KelGmOnStatusChanged(s); });
}

ZalGmRemoteSettings::~ZalGmRemoteSettings() {
    ZalGm::Initialized.Unsubscribe(_initializedToken);
    ZalGm::StatusChanged.Unsubscribe(_statusToken);
}

void ZalGmRemoteSettings::KelGmOnInitialized(const Engine::Json& parameters, const ZalGmGameSettings&) {
    // Dropping both subscriptions keeps a later Failed status from replacing the fresh set with
    // the stored one. The offline path drops just the status one, so a late handshake can still
    // take over.
    ZalGm::Initialized.Unsubscribe(_initializedToken);
    ZalGm::StatusChanged.Unsubscribe(_statusToken);
    _initializedToken = _statusToken = 0;
    const Engine::Json* settings = Engine::JsonReader::Find(parameters, _remoteSettingsKey);
    if (!settings) {
        Log.Debug("Server did NOT return any RemoteSettings");
        // The stored text is neither used nor erased here. If an offline start had opened the
        // getters, this closes them again and reads return the caller's defaults.
        SetRemoteSettingsReceived(false);
        return;
    }
    std::string text = ZalGmHelper::ValueText(*settings);
    // Install has to come before the report below, which raises RemoteSettingsReceived at once and
    // makes the remote variables read the set.
    Install(text);
    Engine::PlayerPrefs::SetString(_remoteSettingsKey, text);
    SetRemoteSettingsReceived(true);
}

void ZalGmRemoteSettings::KelGmOnStatusChanged(ZalGm::InitializationStatus status) {
    if (status != ZalGm::InitializationStatus::WaitingToConnectInternet &&
        status != ZalGm::InitializationStatus::Failed)
        return;
    ZalGm::StatusChanged.Unsubscribe(_statusToken);
    _statusToken = 0;
    InitializeInOfflineMode();
}

void ZalGmRemoteSettings::InitializeInOfflineMode() {
    bool stored = Engine::PlayerPrefs::HasKey(_remoteSettingsKey);
    if (stored) Install(Engine::PlayerPrefs::GetString(_remoteSettingsKey));
    // Reported even when nothing is stored, because Initialized follows from this call and
    // DoAfterInitialized actions wait for it.
    SetRemoteSettingsReceived(stored);
}

void ZalGmRemoteSettings::Install(const std::string& text) {
    auto parsed = Engine::JsonReader::Parse(text);
    if (parsed && parsed->is_object()) {
        // The new set replaces the old one whole, with no merging of keys. Pointers from Find and
        // FindList lead into the old set, so do not keep them across an install.
        Stored().json = std::move(*parsed);
    } else {
        // Unusable text: an empty set, so every read answers with its default.
        Log.Error("RemoteSettings is NOT a JSON object: " + text);
        Stored().json = Engine::Json::object();
    }
}

const Engine::Json* ZalGmRemoteSettings::Find(const std::string& key) const {
    if (!_isRemoteSettingsReceived) {
        Log.Error("KelRemoteSettings did NOT received!");
        return nullptr;
    }
    const Engine::Json* v = Engine::JsonReader::Find(Stored().json, key);
    // A null value has no text form; it reads as absent.
    return v && !v->is_null() ? v : nullptr;
}

bool ZalGmRemoteSettings::HasKey(const std::string& key) const {
    if (!_isRemoteSettingsReceived) {
        Log.Error("KelRemoteSettings did NOT received!");
        return false;
    }
    // A null counts as present here but not in Find: for {"a": null}, HasKey gives true while
    // GetInt("a", 7) gives 7.
    return Stored().json.contains(key);
}

int32_t ZalGmRemoteSettings::GetInt(const std::string& key, int32_t defaultValue) const {
    const Engine::Json* v = Find(key);
    if (!v) return defaultValue;
    // With a default of 7, a missing key gives 7 but the text "abc" gives 0.
    return ZalGmHelper::TryParseInt32(ZalGmHelper::ValueText(*v)).value_or(0);
}

float ZalGmRemoteSettings::GetFloat(const std::string& key, float defaultValue) const {
    const Engine::Json* v = Find(key);
    if (!v) return defaultValue;
    return ZalGmHelper::TryParseFloat(ZalGmHelper::ValueText(*v)).value_or(0.0f);
}

bool ZalGmRemoteSettings::GetBool(const std::string& key, bool defaultValue) const {
    const Engine::Json* v = Find(key);
    if (!v) return defaultValue;
    return ZalGmHelper::TryParseBool(ZalGmHelper::ValueText(*v)).value_or(false);
}

std::string ZalGmRemoteSettings::GetString(const std::string& key, const std::string& defaultValue) const {
    const Engine::Json* v = Find(key);
    if (!v) return defaultValue;
    return ZalGmHelper::ValueText(*v);
}

Engine::Json ZalGmRemoteSettings::GetObject(const std::string& key, const Engine::Json& defaultValue) const {
    Engine::Json copy = defaultValue.is_object() ? defaultValue : Engine::Json::object();
    const Engine::Json* v = Find(key);
    // Returns a copy, so edits by the caller leave the installed set alone. A value of another
    // kind falls back without a log entry, unlike in FindList.
    if (v && v->is_object()) return *v;
    return copy;
}

const Engine::Json* ZalGmRemoteSettings::FindList(const std::string& key) const {
    const Engine::Json* v = Find(key);
    if (!v) return nullptr;
    if (!v->is_array()) {
        Log.Error("Incoming object is NOT list!!!!");
        return nullptr;
    }
    // An empty array passes as a list; GetArray then has no converted element and returns its
    // default.
    return v;
}

} // namespace ZaltroGM::RemoteSettings
