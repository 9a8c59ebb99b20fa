// Every answer body of the GM service as the client reads it: the shared result check, then what
// the handshake takes from a success answer (player id, A/B test, game settings text, server time,
// remote settings) and the return-code reading of the progress upload.
#include "FuzzSupport.h"
#include "gm/ZalGmHelper.h"
#include "gm/models/ZalGmGameSettings.h"
#include "gm/remote_settings/ZalGmRemoteSettings.h"
#include "util/DateTimeExtensions.h"

using ZaltroGM::ZalGmHelper;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GrFuzz::QuietConsole();
    GrFuzz::ScopedRuntime rt;
    const std::string body(GrFuzz::Text(data, size));
    Engine::Json result;
    bool ok = ZalGmHelper::GetServerResult(body, result);
    GrFuzz::Check(result.is_null() || result.is_object(), "the result is neither null nor the answer object");
    GrFuzz::Check(!ok || result.is_object(), "a success without an answer object");

    // The progress upload reads the code itself to decide on a retry.
    if (result.is_object() && result.contains("ServerReturnCode"))
        (void)ZalGmHelper::TryParseInt32(ZalGmHelper::ValueText(result["ServerReturnCode"]));
    if (!ok) return 0;

    // The handshake's reading of a success answer.
    const Engine::Json* playerId = Engine::JsonReader::Find(result, "playerId");
    (void)(playerId ? Engine::JsonReader::AsInt(*playerId) : std::nullopt);
    for (const char* key : {"abTestId", "abTestGroup"})
        if (const Engine::Json* v = Engine::JsonReader::Find(result, key)) (void)ZalGmHelper::TryParseInt32(ZalGmHelper::ValueText(*v));
    if (const Engine::Json* gs = Engine::JsonReader::Find(result, "gameSettings")) {
        auto settings = ZaltroGM::ZalGmGameSettings::FromJsonText(ZalGmHelper::ValueText(*gs));
        // What the client keeps of the settings reads back the same.
        auto again = ZaltroGM::ZalGmGameSettings::FromJson(settings.ToJson());
        GrFuzz::Check(again.ToJson() == settings.ToJson(), "game settings do not survive their own JSON");
    }
    if (const Engine::Json* t = Engine::JsonReader::Find(result, "serverTime"))
        if (auto ms = ZalGmHelper::TryParseInt64(ZalGmHelper::ValueText(*t)))
            (void)ZaltroUtils::DateTimeExtensions::FromUnixTimestamp(static_cast<int64_t>(*ms));
    ZaltroGM::RemoteSettings::ZalGmRemoteSettings rs;
    rs.KelGmOnInitialized(result, {});
    (void)rs.GetString("anything");
    ZaltroGM::RemoteSettings::ZalGmRemoteSettings::ResetSettings();
    return 0;
}
