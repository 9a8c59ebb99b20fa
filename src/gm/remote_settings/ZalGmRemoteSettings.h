#pragma once
// The GM service's remote settings: installed from the handshake's "settings" text, kept under the
// preference key "settings", and installed from there when the client starts offline or the
// handshake fails.
#include <string>

#include "gm/ZalGm.h"
#include "gm/models/ZalGmGameSettings.h"
#include "gm/remote_settings/ZalRemoteSettingsProvider.h"

namespace ZaltroGM::RemoteSettings {

class ZalGmRemoteSettings : public ZalRemoteSettingsProvider {
public:
    // Both the handshake response key and the preference key.
    static constexpr const char* _remoteSettingsKey = "settings";

    // Subscribes to ZalGm.Initialized and ZalGm.StatusChanged.
    ZalGmRemoteSettings();
    ~ZalGmRemoteSettings() override;

    // Successful handshake: installs the "settings" text (or reports none) and stores it.
    void KelGmOnInitialized(const Engine::Json& parameters, const ZalGmGameSettings& gameSettings);
    // WaitingToConnectInternet or Failed: switch to the stored settings, once.
    void KelGmOnStatusChanged(ZalGm::InitializationStatus status);
    void InitializeInOfflineMode();

    bool HasKey(const std::string& key) const override;
    // A present value is read from its text form; text that does not read gives 0 (not the default).
    int32_t GetInt(const std::string& key, int32_t defaultValue = 0) const override;
    float GetFloat(const std::string& key, float defaultValue = 0) const override;
    // "True"/"true"/"False"/"false"; anything else present (the number 1, "yes") gives false.
    bool GetBool(const std::string& key, bool defaultValue = false) const override;
    // Booleans read "True"/"False", integers their decimal text.
    std::string GetString(const std::string& key, const std::string& defaultValue = "") const override;
    Engine::Json GetObject(const std::string& key, const Engine::Json& defaultValue = Engine::Json::object()) const override;

    // The installed set (an empty dictionary before any set arrived).
    static const Engine::Json& Settings() { return Stored().json; }
    // Back to the empty set (runtime shutdown).
    static void ResetSettings() { Stored().json = Engine::Json::object(); }

protected:
    const Engine::Json* FindList(const std::string& key) const override;

private:
    // Parses `text` and installs it; text that is not a JSON object installs an empty set.
    void Install(const std::string& text);
    // The value under `key` when settings are received and the value is present and not null.
    // Logs "KelRemoteSettings did NOT received!" when no set is installed.
    const Engine::Json* Find(const std::string& key) const;

    // The settings of the current run (Engine::RunState).
    struct StoredSettings {
        Engine::Json json = Engine::Json::object();
    };
    static StoredSettings& Stored() { return Engine::RunState<StoredSettings>(); }
    Engine::EventToken _initializedToken = 0;
    Engine::EventToken _statusToken = 0;
};

} // namespace ZaltroGM::RemoteSettings
