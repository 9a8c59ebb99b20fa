/*
 * Connects the game to its GM server and keeps the result for the run. Initialize checks the
 * config, waits for a connection and starts InitializeRoutine, which posts device data, checks the
 * answer, stores the parameters, settings and server time, and raises Initialized. A failed
 * handshake schedules another Initialize, so it repeats until one succeeds. The state lives in one
 * RunData reached through S(), and the static accessors are views of it. Code that needs the
 * server's values goes through DoAfterInitialized, which can be called before or after the
 * handshake.
 */
#include "gm/ZalGm.h"

#include <cctype>
#include <sstream>

#include "gm/WaitUntilWithTimeout.h"
#include "gm/ZalGmConfig.h"
#include "gm/ZalGmHelper.h"
#include "gm/ZalGmLiveTune.h"
#include "gm/ZalGmPlayerProgress.h"
#include "gm/ZalGmReporting.h"
#include "gm/remote_settings/ZalGmRemoteSettings.h"
#include "platform/app/Application.h"
#include "scheduling/CoroutineController.h"
#include "scheduling/InternetConnectionController.h"

namespace ZaltroGM {

// The client's state of one run.
struct ZalGm::RunData {
    std::unique_ptr<ZalGmReporting> reporting;
    std::unique_ptr<ZalGmLiveTune> liveTune;
    std::unique_ptr<ZalGmPlayerProgress> playerProgress;
    int64_t playerId = 0;
    ZalGmGameSettings gameSettings;
    std::string trackerUrl = DefaultTrackerUrl;
    int32_t simulatePlatform = 0;
    InitializationStatus status = InitializationStatus::NotStarted;
    // Set by the first failed handshake and kept after that; later attempts use the retry status
    // and timeout.
    bool failedOnce = false;
    Engine::Json parameters;
    // Device clock minus server clock, so it is positive when the device runs ahead.
    ZaltroUtils::TimeSpan serverClientTimeDiff;
    ZaltroUtils::DateTime serverTime;
    std::shared_ptr<ZalGmConfig> config;
    std::shared_ptr<RemoteSettings::ZalRemoteSettingsProvider> remoteSettings;

    RunData() = default;
    RunData(const RunData&) = delete;
    RunData& operator=(const RunData&) = delete;
    // Left to themselves, members are destroyed in reverse order of declaration, and the config,
    // parameters and settings would be gone before the three sub-services declared above them.
    ~RunData() {
        // Sub-services first, newest first: they may still read the client as they go.
        playerProgress.reset();
        liveTune.reset();
        reporting.reset();
        remoteSettings.reset();
    }
};

ZalGm::RunData& ZalGm::S() { return Engine::RunState<RunData>(); }
// These return references into the run's state, so assigning through them changes it directly. The
// three service pointers start out null and are filled by the constructor.
std::unique_ptr<ZalGmReporting>& ZalGm::ReportingOfRun() { return S().reporting; }
std::unique_ptr<ZalGmLiveTune>& ZalGm::LiveTuneOfRun() { return S().liveTune; }
std::unique_ptr<ZalGmPlayerProgress>& ZalGm::PlayerProgressOfRun() { return S().playerProgress; }
int64_t& ZalGm::PlayerIdOfRun() { return S().playerId; }
ZalGmGameSettings& ZalGm::GameSettingsOfRun() { return S().gameSettings; }
std::string& ZalGm::TrackerUrlOfRun() { return S().trackerUrl; }
int32_t& ZalGm::SimulatePlatformOfRun() { return S().simulatePlatform; }

ZalGm::InitializationStatus ZalGm::Status() { return S().status; }
ZaltroUtils::DateTime ZalGm::ServerTime() { return S().serverTime; }
ZaltroUtils::TimeSpan ZalGm::ServerClientTimeDiff() { return S().serverClientTimeDiff; }
std::shared_ptr<ZalGmConfig> ZalGm::ConfigPtr() { return S().config; }
const Engine::Json& ZalGm::Parameters() { return S().parameters; }
bool ZalGm::FailedOnce() { return S().failedOnce; }

using ZaltroCoroutine::CoroutineController;
using ZaltroUtils::DateTime;

namespace {

// Percent-encodes a value for a URL query or path segment (unreserved characters stay).
std::string UrlEncode(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: bytes from 0x80 up would be negative as a signed char, which
    // isalnum must not be given and which would index hex out of range.
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            // A space, 0x20, becomes %20: the high four bits pick the first digit and the low four
            // the second.
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace

ZaltroLog::ZalLog& ZalGm::Log() {
    static ZaltroLog::ZalLog log("ZalGm", ZaltroLog::DebugLevels::Debug);
    return log;
}

// The constructor only fills the run's state: the settings are copied in and the services are
// created new, replacing those of an earlier ZalGm in the same run.
ZalGm::ZalGm(const ZalGmGameSettings& gameSettings) {
    auto& s = S();
    s.gameSettings = gameSettings;
    s.reporting = std::make_unique<ZalGmReporting>();
    s.liveTune = std::make_unique<ZalGmLiveTune>();
    s.playerProgress = std::make_unique<ZalGmPlayerProgress>(gameSettings.PersistentProgressEnabled);
}

std::shared_ptr<RemoteSettings::ZalRemoteSettingsProvider> ZalGm::RemoteSettingsPtr() {
    auto& s = S();
    // Built on first use and then shared; a caller that keeps the pointer keeps the provider alive
    // beyond the run's own share.
    if (!s.remoteSettings) s.remoteSettings = std::make_shared<RemoteSettings::ZalGmRemoteSettings>();
    return s.remoteSettings;
}

RemoteSettings::ZalRemoteSettingsProvider& ZalGm::RemoteSettings() { return *RemoteSettingsPtr(); }

void ZalGm::SetStatus(InitializationStatus value) {
    // Setting the same status again raises nothing. The new value is stored before the event, so a
    // handler that reads Status() sees it.
    if (S().status == value) return;
    S().status = value;
    StatusChanged.Raise(value);
}

void ZalGm::SetServerTime(DateTime value) {
    S().serverTime = value;
    // With the device at 12:00:10 and the server at 12:00:00 the difference is 10 s, which
    // ServerTimeNow takes off the device clock once the client is initialized.
    S().serverClientTimeDiff = DateTime::UtcNow() - value;
    Log().Info("Server Time is set to " + ServerTimeNow().ToInvariantString() + " Time Difference is " +
               ZalGmHelper::FormatDouble(S().serverClientTimeDiff.TotalSeconds()));
}

DateTime ZalGm::ServerTimeNow() {
    DateTime now = DateTime::UtcNow();
    // Until the handshake is done the difference is not applied and the plain device time is
    // returned.
    return IsInitialized() ? now - S().serverClientTimeDiff : now;
}

Engine::FormFields ZalGm::CreateRequest() {
    Engine::FormFields form;
    form.emplace_back("clientApiVersion", ZalGmHelper::FormatDouble(_clientApiVersion));
    const auto& config = S().config;
    form.emplace_back("secretKey", config ? config->SecretKey : std::string());
    form.emplace_back("gameId", std::to_string(config ? config->GameId : 0));
    return form;
}

std::string ZalGm::EndpointUrl(const std::string& endpoint) { return S().trackerUrl + "/" + endpoint; }

std::shared_ptr<Engine::HttpRequest> ZalGm::SendRequest(const std::string& endpoint, Engine::FormFields form,
                                                        Engine::HttpOptions options) {
    options.useExpect100 = false;
    return Engine::Http::PostForm(EndpointUrl(endpoint), std::move(form), options);
}

void ZalGm::Initialize(std::shared_ptr<ZalGmConfig> config) {
    if (IsInitialized()) {
        Log().Error("Already initialized!", "Initialize");
        return;
    }
    S().config = std::move(config);
    if (!S().config || S().config->GameId == 0) {
        Log().Error("Please change default gameId to a valid value!");
        return;
    }
    ZaltroUtils::InternetConnectionController::Initialize();
    if (!ZaltroUtils::InternetConnectionController::HasConnection())
        SetStatus(InitializationStatus::WaitingToConnectInternet);
    // The handshake starts from this callback, so without a connection Initialize returns and the
    // start waits. Retries come through here too and wait in the same way.
    ZaltroUtils::InternetConnectionController::DoAfterConnectionAvailable([] { StartHandshake(); });
}

void ZalGm::StartHandshake() {
    Log().Debug("Initialization is started");
    SetStatus(InitializationStatus::Initializing);
    // Tracked under the routine's own key: a second start while one runs is refused.
    CoroutineController::StartCoroutine(InitializeRoutine());
}

// Suspends at up to two points: the advertising id wait on iPhone, limited to 5 s of scaled game
// time, and the HTTP request. Nothing from the answer is stored until it has been checked, so a
// failed attempt leaves the earlier parameters, settings and player id as they were.
Engine::Routine ZalGm::InitializeRoutine() {
    if (IsInitialized()) {
        Log().Error("Already initialized!", "InitializeRoutine");
        co_return;
    }
    // This local share keeps the config alive across the waits, even if another Initialize call
    // replaces the one in the run's state.
    std::shared_ptr<ZalGmConfig> config = S().config;
    if (!config) co_return;
    if (Engine::Application::platform() == Engine::RuntimePlatform::IPhonePlayer) {
        // The advertising id goes with the handshake when it arrives in time. The wait is built
        // outside the yield expression: temporaries holding owners inside it are not safe with
        // every compiler's coroutines. `config` outlives the wait (it is this frame's local).
        const ZalGmConfig* waitedFor = config.get();
        std::shared_ptr<Engine::CustomYieldInstruction> wait =
            std::make_shared<WaitUntilWithTimeout>(5.0f, [waitedFor] { return waitedFor->IsAdvertisingIdReceived; });
        co_yield wait;
    }

    std::string advertisingId = config->AdvertisingId().value_or("");
    {
        std::ostringstream line;
        line << "Initialize: \n"
             << "GameId: " << config->GameId << "\n"
             << "Platform: " << config->PlatformId() << "\n"
             << "DeviceId: " << config->DeviceId << "\n"
             << "AdvertisingId: " << advertisingId << "\n"
             << "UserAge: " << config->UserAge() << "\n"
             << "Lang: " << config->Language << "\n"
             << "DeviceModel: " << config->DeviceModel << "\n"
             << "DeviceOs: " << config->DeviceOs;
        Log().Debug(line.str());
    }

    Engine::FormFields form = CreateRequest();
    form.emplace_back("platform", std::to_string(config->PlatformId()));
    form.emplace_back("environment", std::to_string(static_cast<int>(config->Environment())));
    form.emplace_back("deviceId", config->DeviceId);
    form.emplace_back("userAge", std::to_string(config->UserAge()));
    form.emplace_back("lang", config->Language);
    form.emplace_back("deviceModel", config->DeviceModel);
    form.emplace_back("deviceOs", config->DeviceOs);
    form.emplace_back("clientVersion", ZalGmHelper::FormatFloat(config->ClientVersion()));
    // Remembered across the request, so that the config is marked as updated only after a
    // successful answer to a form that carried the id.
    bool advertiserIdSent = !advertisingId.empty();
    if (advertiserIdSent) form.emplace_back("advertiserId", advertisingId);
    form.emplace_back("refSource", ZalGmConfig::GetNonEmptyRefSource());
    form.emplace_back("adjustId", "NotIntegrated");

    Log().Debug("Sending INITIALIZATION request to server: " + S().trackerUrl);
    double timeout = InitialTimeoutSeconds;
    if (S().failedOnce) {
        SetStatus(InitializationStatus::RetryingToSolveConnectionProblems);
        timeout = RetryTimeoutSeconds;
    }
    auto request = SendRequest("initialize", std::move(form), {.timeoutSeconds = timeout, .chunkedTransfer = false});
    co_yield request->Wait();
    Log().Debug("Received initialization response.");

    Engine::Json parsed;
    bool ok = request->status() == 200 && ZalGmHelper::GetServerResult(request->body(), parsed);
    // A success answer must carry an integer player id and the game settings text; without them
    // the handshake cannot complete and is treated as a failed one (retried).
    const Engine::Json* playerId = ok ? Engine::JsonReader::Find(parsed, "playerId") : nullptr;
    auto playerIdValue = playerId ? Engine::JsonReader::AsInt(*playerId) : std::nullopt;
    const Engine::Json* gameSettings = ok ? Engine::JsonReader::Find(parsed, GameSettingsKey) : nullptr;
    if (ok && (!playerIdValue || !gameSettings)) {
        Log().Error(std::string("Initialization response is missing ") + (!playerIdValue ? "\"playerId\"" : "\"gameSettings\""));
        ok = false;
    }
    if (!ok) {
        Log().Error("Initialization FAILED!\nresponseCode: " + std::to_string(request->status()) +
                    "\nerror: " + request->error() + "\ntext: " + request->body());
        OnInitializationFailed();
        co_return;
    }

    S().parameters = std::move(parsed);
    S().playerId = *playerIdValue;
    // Without abTestId both config values stay as they are. With it, a missing or non-numeric
    // abTestGroup is stored as 0.
    if (const Engine::Json* ab = Engine::JsonReader::Find(S().parameters, "abTestId")) {
        auto toInt = [](const Engine::Json* v) {
            return v ? ZalGmHelper::TryParseInt32(ZalGmHelper::ValueText(*v)).value_or(0) : 0;
        };
        config->AbTestId = toInt(ab);
        config->AbTestGroup = toInt(Engine::JsonReader::Find(S().parameters, "abTestGroup"));
    }
    if (advertiserIdSent) config->SetIsAdvertisingIdUpdated(true);
    S().gameSettings.CopyFrom(ZalGmGameSettings::FromJsonText(ZalGmHelper::ValueText(*gameSettings)));
    // Server time is optional: if it is missing or not a number, the handshake still succeeds and
    // the stored time is unchanged.
    if (const Engine::Json* serverTime = Engine::JsonReader::Find(S().parameters, ServerTimeKey)) {
        if (auto ms = ZalGmHelper::TryParseInt64(ZalGmHelper::ValueText(*serverTime)))
            SetServerTime(ZaltroUtils::DateTimeExtensions::FromUnixTimestamp(static_cast<int64_t>(*ms)));
    }
    // Handlers may defer more work; keep the parameters alive for them whatever they do.
    Engine::Json parameters = S().parameters;
    Initialized.Raise(parameters, S().gameSettings);
    // Set after the handlers have run, so a handler of Initialized that reads Status() does not
    // see this value yet.
    SetStatus(InitializationStatus::Initialized);
    Log().Debug("Initialization to GM server completed! PlayerId: " + std::to_string(S().playerId), "InitializeRoutine");
}

// Each failure sets a timer that calls Initialize with the same config, with no limit on attempts.
// Going through Initialize repeats the checks for a finished handshake and for a connection.
void ZalGm::OnInitializationFailed() {
    S().failedOnce = true;
    std::shared_ptr<ZalGmConfig> config = S().config;
    CoroutineController::DoAfterGivenTime(static_cast<float>(RetryIntervalInSeconds), [config] { Initialize(config); });
    SetStatus(InitializationStatus::Failed);
}

// Runs the action right away with the stored values when the handshake is done, otherwise once, at
// a later Initialized event. An empty action is ignored.
void ZalGm::DoAfterInitialized(InitializedAction action) {
    if (!action) return;
    if (IsInitialized()) {
        action(S().parameters, S().gameSettings);
        return;
    }
    // The handler needs the token that Subscribe returns, but it is built before that call; the
    // shared slot lets it read the value filled in afterwards and unsubscribe itself.
    auto token = std::make_shared<Engine::EventToken>(0);
    *token = Initialized.Subscribe([token, action = std::move(action)](const Engine::Json& p, const ZalGmGameSettings& g) {
        Initialized.Unsubscribe(*token);
        action(p, g);
    });
}

void ZalGm::DoAfterInitialized(std::function<void()> action) {
    // The wrapper below is non-empty even around an empty action, so the other overload's check
    // would miss it and the later call would throw.
    if (!action) return;
    DoAfterInitialized(InitializedAction([action = std::move(action)](const Engine::Json&, const ZalGmGameSettings&) { action(); }));
}

void ZalGm::OpenStorePage() {
    std::string id = UrlEncode(S().gameSettings.AppStoreId());
    // Every platform other than Android gets the App Store page.
    if (Engine::Application::platform() == Engine::RuntimePlatform::Android)
        Engine::Application::OpenURL("https://play.google.com/store/apps/details?id=" + id);
    else
        Engine::Application::OpenURL("https://apps.apple.com/app/id" + id);
}

} // namespace ZaltroGM
