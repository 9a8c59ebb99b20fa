#pragma once
// The scene component that hosts the GM client. Place one ZaltroGames::ZalGmController in the
// first scene with the game's GM settings (game id, secret key, game settings, base URL); it
// survives scene changes.
//
//   auto settings = ZaltroGM::ZalGmHostSettings::Load(assetsDir / "gm/gm-config.json", options.gmUrl, &error);
//   ZaltroGames::ZalGmController::CreateHost(*settings);
//   ZaltroGM::ZalGmControllerBase::DoAfterInitialized([] { ... GM ready, online or offline ... });
//
// Creation (Awake): survives scene loads, starts the internet watcher, constructs ZalGm.
// Start: builds the ZalGmConfig identity and starts the handshake. The host is initialized when
// the remote-settings provider is: after a successful handshake, or at once (one fixed step later)
// in offline mode. It relays the app's pause, focus and quit as static events (pause and focus only
// after the first fixed-update interval), rescales the resolution for each applied quality setting
// and checks the server's minimum client version.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "gm/models/ZalGmGameSettings.h"
#include "gm/remote_settings/RemoteVariable.h"
#include "util/RuntimeReset.h"
#include "util/SingletonBehaviour.h"
#include "util/ZalLog.h"

namespace ZaltroGM {

// The game's GM settings: what the host needs before it is created. They come from the game's
// GM configuration file (or the first scene), never from code.
struct ZalGmHostSettings {
    int32_t gameId = 0;
    std::string secretKey; // never logged
    GameSettings gameSettings;
    std::string baseUrl;   // GM service base URL; empty keeps ZalGm::ZalGmTrackerUrl

    // Reads a configuration file:
    //   {"gameId": 1001, "secretKey": "...", "baseUrl": "http://127.0.0.1:8787",
    //    "gameSettings": {"appStoreId": "...", "persistentProgressEnabled": false}}
    // `baseUrlOverride` (the --gm-url option), when not empty, replaces "baseUrl"; without either
    // the default URL is used. Nothing on failure, with a one-line reason in `error`.
    static std::optional<ZalGmHostSettings> Load(const std::filesystem::path& file,
                                                 const std::string& baseUrlOverride = "", std::string* error = nullptr);
    static std::optional<ZalGmHostSettings> FromJson(const Engine::Json& json, std::string* error = nullptr);
};

// What the platform's TLS validation found wrong with a server certificate.
enum class SslPolicyErrors : uint32_t {
    None = 0,
    RemoteCertificateNotAvailable = 1,
    RemoteCertificateNameMismatch = 2,
    RemoteCertificateChainErrors = 4,
};

class ZalGmControllerBase : public ZaltroUtils::SingletonBehaviour<ZalGmControllerBase> {
public:
    // Raised when IsInitialized changes.
    static inline ZaltroUtils::StaticEvent<> Initialized;
    static inline ZaltroUtils::StaticEvent<bool> PauseStateChanged;
    static inline ZaltroUtils::StaticEvent<bool> FocusStateChanged;
    static inline ZaltroUtils::StaticEvent<> ApplicationQuit;
    // The server's minimum client version is above this build's.
    static inline ZaltroUtils::StaticEvent<> UpdateRequired;
    // The applied resolution differs from the initial one: (width, height).
    static inline ZaltroUtils::StaticEvent<int, int> ResolutionChanged;

    ZalGmControllerBase();
    explicit ZalGmControllerBase(ZalGmHostSettings settings);
    ~ZalGmControllerBase() override;

    // Replaces the GM settings; only before the component is created (awake).
    void SetHostSettings(ZalGmHostSettings settings);
    int32_t gameId() const { return _gameId; }

    static bool IsInitialized() { return Engine::RunState<InitializedFlag>().value; }
    static void SetIsInitialized(bool value);

    // Kept for the debug options only; the GM client does not read them.
    static bool IsCustomBuildNumberUsageForced();
    static void SetIsCustomBuildNumberUsageForced(bool value);
    static float CustomBuildNumber();
    static void SetCustomBuildNumber(float value);

    // Runs `action` now when the host is initialized, otherwise once when it becomes initialized.
    static void DoAfterInitialized(std::function<void()> action);

    // Nothing before the client has a player id ("Zaltro GM is not initialized yet!"); otherwise
    // whether the server's minimum client version is above this build's.
    std::optional<bool> IsUpdateRequired();

    // Handler of ZalGm::LiveTune->QualitySettingsApplied: resolution = initial × (q + 8) / 18.
    virtual void OnQualitySettingsApplied(int qualitySetting);

    // The server-certificate check: a certificate is accepted exactly when validation found no
    // error. The engine's HTTP layer applies the same rule (peer and host verification) to every
    // request, so a rejected certificate fails the request as a transport error.
    static bool RemoteCertificateValidationCallback(SslPolicyErrors policyErrors) {
        return policyErrors == SslPolicyErrors::None;
    }

    // Creates the identity and starts the client; called from Start.
    void Initialize();

    bool firstFrame() const { return _firstFrame; }

    // Whether tracking authorization is attempted right after initialization.
    RemoteSettings::RemoteBool IdfaAuthenticationOnInitialize{"idfaAuthenticationOnInitialize", true};

protected:
    void OnAwake() override;
    void OnDestroy() override;
    void Start() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationFocus(bool focused) override;
    void OnApplicationQuit() override;
    // Bare name of the concrete class (the log's component name).
    virtual std::string ClassName() const { return "ZalGmControllerBase"; }

    ZaltroLog::ZalLog Log;
    int32_t _gameId = 0;
    std::string _secretKey;
    GameSettings _gameSettings;
    std::string _baseUrl;
    bool _firstFrame = true;

private:
    // Whether the host has initialised, in the current run (Engine::RunState).
    struct InitializedFlag {
        bool value = false;
    };
    bool _qualitySubscribed = false;
};

} // namespace ZaltroGM
