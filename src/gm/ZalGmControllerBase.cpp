/*
 * Loads the GM settings from JSON and runs the scene component that brings the GM client up. The
 * settings are copied into the component before it awakes; OnAwake then constructs ZalGm and
 * subscribes to its quality event, and Start registers a remote-settings callback before it starts
 * the client. That callback sets the per-run initialized flag, whose change raises Initialized and
 * releases the actions waiting in DoAfterInitialized. Pause, focus and quit calls from the engine
 * are passed on as static events, and the last active time is recorded on pause and quit once a
 * config exists.
 */
#include "gm/ZalGmControllerBase.h"

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

#include "gm/ZalGm.h"
#include "gm/ZalGmConfig.h"
#include "gm/ZalGmHelper.h"
#include "gm/ZalGmIDFAController.h"
#include "gm/ZalGmLiveTune.h"
#include "gm/remote_settings/ZalRemoteSettingsProvider.h"
#include "platform/app/Application.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/input/Screen.h"
#include "scheduling/CoroutineController.h"
#include "scheduling/InternetConnectionController.h"

namespace ZaltroGM {

using Engine::PlayerPrefs;

// --- settings file ---

std::optional<ZalGmHostSettings> ZalGmHostSettings::FromJson(const Engine::Json& j, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<ZalGmHostSettings> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (!j.is_object()) return fail("GM configuration is not a JSON object");
    ZalGmHostSettings s;
    auto gameId = Engine::JsonReader::GetInt(j, "gameId");
    // The range is checked before the cast to 32 bits, so 3000000000 is refused rather than
    // narrowed into a different id.
    if (!gameId || *gameId < INT32_MIN || *gameId > INT32_MAX) return fail("GM configuration needs an integer \"gameId\"");
    s.gameId = static_cast<int32_t>(*gameId);
    auto key = Engine::JsonReader::GetString(j, "secretKey");
    if (!key) return fail("GM configuration needs a text \"secretKey\"");
    s.secretKey = *key;
    s.baseUrl = Engine::JsonReader::GetString(j, "baseUrl", "");
    // The section is optional, and only these two fields are read from it; the other game settings
    // that OnAwake passes on keep the defaults of GameSettings.
    if (const Engine::Json* g = Engine::JsonReader::GetDictionary(j, "gameSettings")) {
        s.gameSettings.AppStoreId = Engine::JsonReader::GetString(*g, "appStoreId", "");
        s.gameSettings.PersistentProgressEnabled = Engine::JsonReader::GetBool(*g, "persistentProgressEnabled", false);
    }
    return s;
}

std::optional<ZalGmHostSettings> ZalGmHostSettings::Load(const std::filesystem::path& file,
                                                         const std::string& baseUrlOverride, std::string* error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read GM configuration " + file.string();
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    // The parser's reason is collected apart from `error`, so that the final message can name the
    // file as well.
    std::string why;
    auto parsed = Engine::JsonReader::Parse(text.str(), &why);
    if (!parsed) {
        if (error) *error = "GM configuration " + file.string() + " is not JSON: " + why;
        return std::nullopt;
    }
    auto s = FromJson(*parsed, error);
    // The override beats the file's value, the default fills in only when both are empty, and the
    // slash trimming below then applies to whichever won.
    if (s && !baseUrlOverride.empty()) s->baseUrl = baseUrlOverride;
    if (s && s->baseUrl.empty()) s->baseUrl = ZalGm::DefaultTrackerUrl;
    // The client joins base URL and endpoint with "/".
    while (s && s->baseUrl.size() > 1 && s->baseUrl.back() == '/') s->baseUrl.pop_back();
    return s;
}

// --- static state ---

void ZalGmControllerBase::SetIsInitialized(bool value) {
    // Writing the same value again raises nothing. On a change the flag is stored before the
    // raise, because the handlers of DoAfterInitialized read it.
    if (value == Engine::RunState<InitializedFlag>().value) return;
    Engine::RunState<InitializedFlag>().value = value;
    Initialized.Raise();
}

bool ZalGmControllerBase::IsCustomBuildNumberUsageForced() {
    // The flag is stored as an integer: 1 is true, and a missing entry or another number reads as
    // false.
    return PlayerPrefs::GetInt(PrefKeys::IsCustomBuildNumberUsageForced, 0) == 1;
}
void ZalGmControllerBase::SetIsCustomBuildNumberUsageForced(bool value) {
    PlayerPrefs::SetInt(PrefKeys::IsCustomBuildNumberUsageForced, value ? 1 : 0);
}
float ZalGmControllerBase::CustomBuildNumber() { return PlayerPrefs::GetFloat(PrefKeys::CustomBuildNumber, 0.0f); }
void ZalGmControllerBase::SetCustomBuildNumber(float value) { PlayerPrefs::SetFloat(PrefKeys::CustomBuildNumber, value); }

void ZalGmControllerBase::DoAfterInitialized(std::function<void()> action) {
    if (!action) return;
    if (Engine::RunState<InitializedFlag>().value) {
        action();
        return;
    }
    // The handler needs its own subscription token, which exists only after Subscribe has
    // returned. Both sides therefore share one heap slot that is filled in afterwards.
    auto token = std::make_shared<Engine::EventToken>(0);
    *token = Initialized.Subscribe([token, action = std::move(action)] {
        // Initialized is also raised when the flag goes back to false; such a raise leaves the
        // action waiting.
        if (!Engine::RunState<InitializedFlag>().value) return;
        Initialized.Unsubscribe(*token);
        action();
    });
}

// --- component ---

ZalGmControllerBase::ZalGmControllerBase() : Log("ZalGmControllerBase", ZaltroLog::DebugLevels::Debug) {}

ZalGmControllerBase::ZalGmControllerBase(ZalGmHostSettings settings) : ZalGmControllerBase() {
    SetHostSettings(std::move(settings));
}

ZalGmControllerBase::~ZalGmControllerBase() = default;

void ZalGmControllerBase::SetHostSettings(ZalGmHostSettings settings) {
    // By then OnAwake has already handed the base URL and game settings to the client, so a late
    // change is logged and dropped.
    if (awoken()) {
        Log.Error("GM settings can only be set before the controller is created");
        return;
    }
    _gameId = settings.gameId;
    _secretKey = std::move(settings.secretKey);
    _gameSettings = std::move(settings.gameSettings);
    _baseUrl = std::move(settings.baseUrl);
}

void ZalGmControllerBase::OnAwake() {
    gameObject()->DontDestroyOnLoad();
    _firstFrame = true;
    Log = ZaltroLog::ZalLog(ClassName(), ZaltroLog::DebugLevels::Debug);
    // Pause and focus callbacks of the very first moments (such as a focus at start) are not relayed.
    Engine::Ref<ZalGmControllerBase> self(this);
    // The callback holds an engine reference instead of `this` and does nothing if the component
    // is gone by the time it runs.
    ZaltroCoroutine::CoroutineController::DoAfterFixedUpdate([self] {
        if (!self) return;
        self->_firstFrame = false;
        self->Log.Debug("First frame finished!");
    });
    ZaltroUtils::InternetConnectionController::Initialize();
    // The server certificate check (RemoteCertificateValidationCallback) is the engine HTTP
    // layer's own peer and host verification, on for every request.

    std::string appStoreId;
    // Android uses the application identifier as store id and iOS the configured one; on other
    // platforms it stays empty.
    switch (Engine::Application::platform()) {
    case Engine::RuntimePlatform::Android: appStoreId = Engine::Application::identifier(); break;
    case Engine::RuntimePlatform::IPhonePlayer: appStoreId = _gameSettings.AppStoreId; break;
    default: break;
    }
    // This is a static value, written ahead of the client's construction and start so that both
    // see the configured URL.
    if (!_baseUrl.empty()) ZalGm::ZalGmTrackerUrl = _baseUrl;
    // The object itself ends with this method. The rest of the class works through ZalGm's static
    // members, and the subscription below relies on LiveTune existing by now.
    ZalGm client(ZalGmGameSettings(appStoreId, _gameSettings.LegacyMarketingEnabled, _gameSettings.SubscriptionEnabled,
                                   _gameSettings.PersistentProgressEnabled));
    (void)client;
    ZalGm::LiveTune->QualitySettingsApplied.Subscribe(this, &ZalGmControllerBase::OnQualitySettingsApplied);
    _qualitySubscribed = true;
}

void ZalGmControllerBase::OnDestroy() {
    // The flag tells whether OnAwake got as far as subscribing, and LiveTune is tested because it
    // may no longer exist at teardown.
    if (_qualitySubscribed && ZalGm::LiveTune)
        ZalGm::LiveTune->QualitySettingsApplied.Unsubscribe(this, &ZalGmControllerBase::OnQualitySettingsApplied);
    _qualitySubscribed = false;
}

void ZalGmControllerBase::Start() {
    Initialize();
    DoAfterInitialized([this] {
        // The first true skips the pacing of attempts, the second marks this one as made at start.
        if (IdfaAuthenticationOnInitialize) ZalGmIDFAController::TryToInitiateAuthorization(true, true, nullptr);
        // An empty result means the versions could not be compared, so it raises no event.
        auto required = IsUpdateRequired();
        if (required && *required) {
            Log.Error("Min Client Version requirement does NOT satisfied!");
            UpdateRequired.Raise();
        }
    });
}

void ZalGmControllerBase::Initialize() {
    Log.Debug("Initializing");
    auto config = std::make_shared<ZalGmConfig>(_gameId, _secretKey);
    // Registered before the client starts, so remote settings that become ready during that call
    // still set the flag.
    ZalGm::RemoteSettings().DoAfterInitialized([] { SetIsInitialized(true); });
    ZalGm::Initialize(config);
}

std::optional<bool> ZalGmControllerBase::IsUpdateRequired() {
    if (!ZalGm::IsInitialized() || !ZalGm::Config()) {
        Log.Error("Zaltro GM is not initialized yet!");
        return std::nullopt;
    }
    float clientVersion = ZalGm::Config()->ClientVersion();
    float minClientVersion = ZalGm::GameSettings->MinClientVersion();
    Log.Debug("ClientVersion: " + ZalGmHelper::FormatFloat(clientVersion));
    Log.Debug("MinClientVersion: " + ZalGmHelper::FormatFloat(minClientVersion));
    // The comparison is strict: a minimum of 1.5 accepts client 1.5, while 1.6 requires an update.
    return minClientVersion > clientVersion;
}

void ZalGmControllerBase::OnApplicationPause(bool paused) {
    Log.Debug(std::string("OnApplicationPause: ") + (paused ? "True" : "False"));
    // Only going into pause moves the last active time; a resume leaves the stored moment of
    // departure intact.
    if (paused && !_firstFrame && ZalGm::Config()) ZalGm::Config()->SetLastActiveAt(ZaltroUtils::DateTime::UtcNow());
    if (_firstFrame) {
        Log.Debug("On first frame. Will not fire Pause event.");
        return;
    }
    PauseStateChanged.Raise(paused);
}

void ZalGmControllerBase::OnApplicationFocus(bool focused) {
    Log.Debug(std::string("OnApplicationFocus: ") + (focused ? "True" : "False"));
    if (_firstFrame) {
        Log.Debug("On first frame. Will not fire Focus event.");
        return;
    }
    FocusStateChanged.Raise(focused);
}

void ZalGmControllerBase::OnApplicationQuit() {
    // Stored before the event is raised, so quit handlers already find the new time.
    if (ZalGm::Config()) ZalGm::Config()->SetLastActiveAt(ZaltroUtils::DateTime::UtcNow());
    ApplicationQuit.Raise();
}

void ZalGmControllerBase::OnQualitySettingsApplied(int q) {
    // With q = 10 the factor is 1. With q = 5 it is 13 / 18 = 0.7222222, which turns 1920 x 1080
    // into 1387 x 780.
    float multiplier = static_cast<float>(q + 8) / 18.0f;
    Log.Debug("QualitySetting: " + std::to_string(q) + "Multiplier: " + ZalGmHelper::FormatFloat(multiplier),
              "ApplyQualitySettings");
    // Scaling starts from the initial size, not the current one, so settings applied one after
    // another do not compound.
    int initialWidth = ZalGm::LiveTune ? ZalGm::LiveTune->InitialWidth() : 0;
    int initialHeight = ZalGm::LiveTune ? ZalGm::LiveTune->InitialHeight() : 0;
    // Halves round to even (the default rounding mode).
    int width = static_cast<int>(std::nearbyint(multiplier * static_cast<float>(initialWidth)));
    int height = static_cast<int>(std::nearbyint(multiplier * static_cast<float>(initialHeight)));
    Engine::Screen::SetResolution(width, height, true);
    Log.Debug("Resolution is set. W: " + std::to_string(width) + ", H: " + std::to_string(height));
    // The comparison is with the initial size, so returning to q = 10 sets the resolution without
    // raising the event.
    if (width != initialWidth || height != initialHeight) {
        Log.Debug("Resolution is changed!");
        ResolutionChanged.Raise(width, height);
    }
}

} // namespace ZaltroGM
