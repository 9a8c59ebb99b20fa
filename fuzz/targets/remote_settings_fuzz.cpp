// The remote-settings text of a handshake answer (and the same text read back from the preference
// store on an offline start): installed whatever it holds, then every key read with every getter.
#include "FuzzSupport.h"
#include "gm/remote_settings/ZalGmRemoteSettings.h"
#include "platform/prefs/PlayerPrefs.h"

using ZaltroGM::RemoteSettings::ZalGmRemoteSettings;

namespace {

void ReadEverything(const ZalGmRemoteSettings& rs) {
    const Engine::Json& set = ZalGmRemoteSettings::Settings();
    GrFuzz::Check(set.is_object(), "the installed set is not a dictionary");
    size_t n = 0;
    for (auto it = set.begin(); it != set.end() && n < 64; ++it, ++n) {
        const std::string& key = it.key();
        (void)rs.HasKey(key);
        (void)rs.GetInt(key, 7);
        (void)rs.GetFloat(key, 7.f);
        (void)rs.GetBool(key, true);
        (void)rs.GetString(key, "d");
        (void)rs.GetObject(key);
        (void)rs.GetArray<int32_t>(key);
        (void)rs.GetArray<float>(key);
        (void)rs.GetArray<bool>(key);
        (void)rs.GetArray<std::string>(key);
        (void)rs.GetArray<Engine::Json>(key);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GrFuzz::QuietConsole();
    GrFuzz::ScopedRuntime rt;
    std::string text(GrFuzz::Text(data, size));
    {
        // Online: the handshake's "settings" member, as a string (the service's form) and as JSON.
        ZalGmRemoteSettings rs;
        Engine::Json params = Engine::Json::object();
        params["settings"] = text;
        rs.KelGmOnInitialized(params, {});
        ReadEverything(rs);
        GrFuzz::Check(Engine::PlayerPrefs::GetString("settings") == text, "the settings text is not kept as received");
    }
    {
        // Offline: the kept text is installed again on the next start.
        ZalGmRemoteSettings rs;
        rs.InitializeInOfflineMode();
        ReadEverything(rs);
    }
    ZalGmRemoteSettings::ResetSettings();
    return 0;
}
