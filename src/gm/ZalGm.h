#pragma once
// The GM client: the static facade over the publisher's game-management service.
//
// Calling order: the host (ZalGmControllerBase) constructs ZalGm once with the game settings,
// builds the install's ZalGmConfig, then calls Initialize(config). The handshake ("initialize")
// registers the install and receives the player id, the A/B assignment, the server's game
// settings, the remote-settings text and the server clock. A failed handshake is retried every
// 10 s of real time without limit.
//
// Work that needs the player id waits through DoAfterInitialized:
//   ZalGm::DoAfterInitialized([] { ... ZalGm::PlayerId ... });
//
// Every GM request is a form POST to EndpointUrl(name) whose fields start with CreateRequest()
// (the envelope "clientApiVersion", "secretKey", "gameId"); answers are checked with
// ZalGmHelper::GetServerResult.
//
// All static state returns to its start values when the engine runtime shuts down.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "gm/models/ZalGmGameSettings.h"
#include "platform/http/Http.h"
#include "platform/json/Json.h"
#include "platform/routines/Routine.h"
#include "util/DateTimeExtensions.h"
#include "util/RuntimeReset.h"
#include "util/ZalLog.h"

namespace ZaltroGM {

class ZalGmConfig;
class ZalGmReporting;
class ZalGmLiveTune;
class ZalGmPlayerProgress;
namespace RemoteSettings {
class ZalRemoteSettingsProvider;
}

class ZalGm {
    // The client's state lives in the run (Engine::RunState); these find its public parts.
    struct RunData;
    static RunData& S();
    static std::unique_ptr<ZalGmReporting>& ReportingOfRun();
    static std::unique_ptr<ZalGmLiveTune>& LiveTuneOfRun();
    static std::unique_ptr<ZalGmPlayerProgress>& PlayerProgressOfRun();
    static int64_t& PlayerIdOfRun();
    static ZalGmGameSettings& GameSettingsOfRun();
    static std::string& TrackerUrlOfRun();
    static int32_t& SimulatePlatformOfRun();

public:
    enum class InitializationStatus : int32_t {
        Failed = -1,
        NotStarted = 0,
        Initializing = 1,
        RetryingToSolveConnectionProblems = 2,
        WaitingToConnectInternet = 3,
        Initialized = 5,
    };

    using InitializedAction = std::function<void(const Engine::Json& parameters, const ZalGmGameSettings& gameSettings)>;

    // Raised once per successful handshake with the parsed response and the merged game settings.
    static inline ZaltroUtils::StaticEvent<const Engine::Json&, const ZalGmGameSettings&> Initialized;
    // Raised on every change of Status().
    static inline ZaltroUtils::StaticEvent<InitializationStatus> StatusChanged;

    // Everything below is state of the current run: each run starts from these initial values
    // and the sub-services end with it.

    // Sub-services, made by the constructor in this order (the order they hear Initialized in);
    // null before. Include their headers to use them.
    static inline const ZaltroUtils::RunRef<std::unique_ptr<ZalGmReporting>> Reporting{&ReportingOfRun};
    static inline const ZaltroUtils::RunRef<std::unique_ptr<ZalGmLiveTune>> LiveTune{&LiveTuneOfRun};
    static inline const ZaltroUtils::RunRef<std::unique_ptr<ZalGmPlayerProgress>> PlayerProgress{&PlayerProgressOfRun};

    // Assigned by the service; 0 until a handshake succeeds.
    static inline const ZaltroUtils::RunRef<int64_t> PlayerId{&PlayerIdOfRun};
    // First the host's values, then merged with the server's after the handshake.
    static inline const ZaltroUtils::RunRef<ZalGmGameSettings> GameSettings{&GameSettingsOfRun};

    // Base URL of the GM service (no trailing "/"). Set by the host from --gm-url or the game's
    // GM configuration before the handshake.
    static constexpr const char* DefaultTrackerUrl = "http://127.0.0.1:8787";
    static inline const ZaltroUtils::RunRef<std::string> ZalGmTrackerUrl{&TrackerUrlOfRun};
    // Platform id reported on platforms other than the two phone platforms.
    static inline const ZaltroUtils::RunRef<int32_t> SimulatePlatform{&SimulatePlatformOfRun};

    static constexpr int RetryIntervalInSeconds = 10;
    static constexpr const char* GameSettingsKey = "gameSettings";
    static constexpr const char* ServerTimeKey = "serverTime";
    // Protocol version sent with every request, written "1.2".
    static constexpr double _clientApiVersion = 1.2;
    // Handshake timeouts (engine unscaled seconds): the first try, and every try after a failure.
    static constexpr double InitialTimeoutSeconds = 5;
    static constexpr double RetryTimeoutSeconds = 10;

    // Starts the run's client: GameSettings, then Reporting, LiveTune, PlayerProgress, all in the
    // run's state. The object itself carries nothing; the host makes it once, when it wakes.
    explicit ZalGm(const ZalGmGameSettings& gameSettings);

    // Starts the handshake with `config` (kept as Config()). Refused after success ("Already
    // initialized!") and for game id 0 ("Please change default gameId to a valid value!").
    // Without a connection the status becomes WaitingToConnectInternet and the handshake starts
    // when the connection returns.
    static void Initialize(std::shared_ptr<ZalGmConfig> config);
    // Failure bookkeeping: Initialize again after RetryIntervalInSeconds of real time, status Failed.
    static void OnInitializationFailed();

    // The common envelope every endpoint starts from.
    static Engine::FormFields CreateRequest();
    // Base URL + "/" + endpoint.
    static std::string EndpointUrl(const std::string& endpoint);
    // Posts `form` (CreateRequest() followed by the endpoint's own fields) to `endpoint`. The
    // 100-continue handshake is always off; timeout and chunked transfer come from `options`.
    static std::shared_ptr<Engine::HttpRequest> SendRequest(const std::string& endpoint, Engine::FormFields form,
                                                            Engine::HttpOptions options = {});

    // Runs `action` now when IsInitialized(), otherwise once, right after the next successful
    // handshake. Several deferred actions run in registration order.
    static void DoAfterInitialized(InitializedAction action);
    static void DoAfterInitialized(std::function<void()> action);

    // Opens this app's store page (Google Play details on Android, the App Store elsewhere).
    static void OpenStorePage();

    // True exactly when PlayerId is not 0 (not derived from Status).
    static bool IsInitialized() { return PlayerId.Get() != 0; }
    static InitializationStatus Status();
    // Stores and raises StatusChanged when the value changes.
    static void SetStatus(InitializationStatus value);

    static ZaltroUtils::DateTime ServerTime();
    // Stores the server clock and fixes the local-minus-server difference at this moment.
    static void SetServerTime(ZaltroUtils::DateTime value);
    // Current UTC time shifted to the server clock once initialized; the local UTC time before.
    static ZaltroUtils::DateTime ServerTimeNow();
    static ZaltroUtils::TimeSpan ServerClientTimeDiff();

    // The install's identity; null before Initialize.
    static ZalGmConfig* Config() { return ConfigPtr().get(); }
    static std::shared_ptr<ZalGmConfig> ConfigPtr();

    // The remote-settings provider, created on first use (ZalGmRemoteSettings).
    static RemoteSettings::ZalRemoteSettingsProvider& RemoteSettings();
    static std::shared_ptr<RemoteSettings::ZalRemoteSettingsProvider> RemoteSettingsPtr();

    // The parsed response of the last successful handshake (null before).
    static const Engine::Json& Parameters();
    // Whether the handshake has failed at least once in this run.
    static bool FailedOnce();

    static ZaltroLog::ZalLog& Log();

private:
    static Engine::Routine InitializeRoutine();
    static void StartHandshake();
};

} // namespace ZaltroGM
