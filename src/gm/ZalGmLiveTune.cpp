/*
 * Drives the search for a quality setting as a small state machine fed by averaged frame rates.
 * After initialization one starting point is chosen; from then on samples are written to a list,
 * and the latest two snapshots decide each move. Control alternates: a snapshot sets the waiting
 * flag, ApplyResult consumes it, and a second snapshot is refused in between. Moves pass through
 * SetQualitySetting, which ends the search once it is sent back to a setting already measured.
 * Reaching a final value stores it, caps the frame rate and starts the report.
 */
#include "gm/ZalGmLiveTune.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <sstream>

#include "gm/ZalGm.h"
#include "gm/ZalGmConfig.h"
#include "gm/ZalGmHelper.h"
#include "platform/app/Application.h"
#include "platform/http/Http.h"
#include "platform/input/Screen.h"
#include "platform/prefs/PlayerPrefs.h"
#include "scheduling/CoroutineController.h"
#include "scheduling/InternetConnectionController.h"

namespace ZaltroGM {

using Engine::PlayerPrefs;
using ZaltroCoroutine::CoroutineController;

namespace {

// std::nearbyint follows the current rounding mode, which by default sends halves to the even
// neighbour: 5.5 becomes 6 and 8.5 becomes 8.
int RoundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

} // namespace

ZalGmLiveTune::ZalGmLiveTune() : Log("ZalGmLiveTune", ZaltroLog::DebugLevels::Debug) {
    // The callbacks below capture a raw this and may run after the object is gone. The weak
    // pointer expires with the member _alive, so each callback tests it before touching any
    // member.
    std::weak_ptr<bool> alive = _alive;
    ZalGm::DoAfterInitialized([this, alive] {
        if (alive.expired()) return;
        // Must be read before IsLiveTuneEnabled(), which combines it with the local switch and
        // would return false on the member's initial value.
        _isLiveTuneEnabledFromGameSettings = ZalGm::GameSettings->LiveTuneEnabled();
        if (!IsLiveTuneEnabled()) return;
        // Has to come before the first setting is applied: the host rescales the resolution on
        // each one, so a later capture could record an already scaled size as the base.
        CaptureInitialResolution();
        _source = LiveTuneSource::None;
        CoroutineController::DoAfterFixedUpdate([this, alive] { if (!alive.expired()) LoadConfig(); });
    });
}

ZalGmLiveTune::~ZalGmLiveTune() { *_alive = false; }

void ZalGmLiveTune::CaptureInitialResolution() {
    _initialWidth = Engine::Screen::width();
    _initialHeight = Engine::Screen::height();
}

bool ZalGmLiveTune::IsLiveTuneEnabled() {
    // The stored switch is read once and then served from the member; a stored value other than 1
    // counts as off.
    if (_isLiveTuneEnabled == -1)
        _isLiveTuneEnabled = PlayerPrefs::HasKey(LiveTuneEnabledKey) ? PlayerPrefs::GetInt(LiveTuneEnabledKey, 1) : 1;
    return _isLiveTuneEnabled == 1 && _isLiveTuneEnabledFromGameSettings;
}

// Updates the cached value and the stored one together, so the change counts at once and after a
// restart. It neither starts a tuning nor undoes a setting already applied.
void ZalGmLiveTune::SetIsLiveTuneEnabled(bool value) {
    _isLiveTuneEnabled = value ? 1 : 0;
    PlayerPrefs::SetInt(LiveTuneEnabledKey, _isLiveTuneEnabled);
}

// --- configs ---

void ZalGmLiveTune::LoadConfig() {
    _isConfigApplied = ApplyLocalConfig();
    // A stored result ends the choice here, so a server value is not looked at on a device that
    // has already settled.
    if (_isConfigApplied) return;
    if (!ZaltroUtils::InternetConnectionController::HasConnection()) {
        QuickTune();
        return;
    }
    std::weak_ptr<bool> alive = _alive;
    // The server's parameters arrive through this callback. A missing or malformed value makes
    // ApplyRemoteConfig return false, and the quick tune takes over as it does without a
    // connection.
    ZalGm::DoAfterInitialized([this, alive](const Engine::Json& parameters, const ZalGmGameSettings&) {
        if (alive.expired()) return;
        _isConfigApplied = ApplyRemoteConfig(parameters);
        if (!_isConfigApplied) QuickTune();
    });
}

bool ZalGmLiveTune::ApplyLocalConfig() {
    int stored = PlayerPrefs::GetInt(QualitySettingKey, -1);
    if (stored < 0) return false;
    // Set directly instead of through SetFinalQualitySetting, so a loaded result is neither
    // reported again nor announced with TuningCompleted. From here CanBeTuned and ApplyResult
    // refuse further work.
    IsTuningCompleted = true;
    _receivedQualitySetting = stored;
    Log.Debug("Local Config will be applied. QualitySetting: " + std::to_string(stored));
    return ApplyConfig(stored);
}

bool ZalGmLiveTune::ApplyRemoteConfig(const Engine::Json& parameters) {
    const Engine::Json* value = parameters.is_object() && parameters.contains(QualitySettingKey) ? &parameters[QualitySettingKey] : nullptr;
    if (!value) {
        Log.Debug("Server did NOT return any QualitySetting");
        return false;
    }
    auto quality = ZalGmHelper::TryParseInt32(ZalGmHelper::ValueText(*value));
    if (!quality) {
        Log.Error("Server returned MALFORMED QualitySetting");
        return false;
    }
    _source = LiveTuneSource::Remote;
    // Remembered so that SetFinalQualitySetting can tell whether the search ended on the server's
    // value or moved away from it. IsTuningCompleted stays false, so the host can still refine
    // this start.
    _receivedQualitySetting = *quality;
    Log.Debug("Received QualitySetting from Server. QualitySetting: " + std::to_string(*quality));
    return ApplyConfig(*quality);
}

bool ZalGmLiveTune::ApplyConfig(int quality) {
    Log.Info("Config will be applied. QualitySetting: " + std::to_string(quality));
    SetQualitySetting(quality);
    return true;
}

// --- tuning ---

bool ZalGmLiveTune::CanBeTuned() {
    if (!IsLiveTuneEnabled()) {
        Log.Debug("LiveTune is DISABLED");
        return false;
    }
    if (IsTuningCompleted) {
        Log.Debug("Tuning is already completed");
        return false;
    }
    // Another snapshot now would shift the two stored frame rates before ApplyResult has compared
    // them.
    if (_waitingForApplyResult) {
        Log.Warning("There is unapplied results. Snapshot will NOT be taken");
        return false;
    }
    return true;
}

int ZalGmLiveTune::CalculateQualitySetting(float averageFps, int targetFps) {
    // Avoids a division by zero and answers with the highest setting.
    if (targetFps <= 0) return 10;
    // With 30 FPS against a target of 60 this gives 30 × 9 / 60 + 1 = 5.5, rounded to 6; reaching
    // the target gives 10.
    double value = static_cast<double>(averageFps) * 9.0 / targetFps + 1.0;
    return std::clamp(RoundHalfEven(value), 1, 10);
}

void ZalGmLiveTune::QuickTune() {
    if (!CanBeTuned()) return;
    Log.Debug("QuickTune is started. Taking sample");
    std::weak_ptr<bool> alive = _alive;
    // 30 values at 15 per second make the two seconds of the sample.
    _fpsSampler.TakeSample(30, 15, [this, alive](float average) {
        if (alive.expired()) return;
        RecordSample(_currentQualitySetting, average);
        // Above three quarters of the target the current setting stays. At exactly 45 of 60 FPS
        // the test fails, and the formula gives 7.75, so 8.
        if (average / static_cast<float>(_targetFps) > 0.75f) {
            Log.Debug("Average FPS: " + ZalGmHelper::FormatFloat(average) + ", No need to QuickTune!");
            return;
        }
        _initialFps = static_cast<int>(average);
        int q = CalculateQualitySetting(average, _targetFps);
        Log.Debug("QuickTune is finished. Average FPS: " + ZalGmHelper::FormatFloat(average) + ", QualitySetting: " +
                  std::to_string(q));
        SetQualitySetting(q);
    });
}

void ZalGmLiveTune::TakeSnapshot(float duration) {
    if (!CanBeTuned()) return;
    // The cast cuts off the fraction: 3 seconds give 30 values, 0.05 seconds give 0 and are
    // refused below.
    int count = static_cast<int>(duration * SampleRate);
    if (count < 1) {
        Log.Warning("Snapshot duration is too short for one frame-rate value. Snapshot will NOT be taken");
        return;
    }
    Log.Debug("Taking Snapshot");
    std::weak_ptr<bool> alive = _alive;
    _fpsSampler.TakeSample(count, SampleRate, [this, alive](float average) {
        if (!alive.expired()) OnSnapshotTaken(average);
    });
}

void ZalGmLiveTune::OnSnapshotTaken(float average) {
    Log.Debug("## Average FPS: " + ZalGmHelper::FormatFloat(average));
    RecordSample(_currentQualitySetting, average);
    // Only the first measurement counts as the initial frame rate; if QuickTune has already set
    // it, it is kept for the report.
    if (_fpsOnlastSnapshot < FLT_MIN && _initialFps == -1) {
        _initialFps = static_cast<int>(average);
        Log.Debug("Initial FPS: " + std::to_string(_initialFps));
    }
    _waitingForApplyResult = true;
    _fpsOnPreviousSnapshot = _fpsOnlastSnapshot;
    _fpsOnlastSnapshot = average;
}

void ZalGmLiveTune::ApplyResult() {
    if (IsTuningCompleted) {
        Log.Debug("Tuning is already completed");
        return;
    }
    if (!_waitingForApplyResult) {
        Log.Debug("No Snapshot to Apply");
        return;
    }
    // A prescribed start is judged only by comparison, so the first snapshot after it serves as
    // the baseline. The flag is cleared to let the host take the second one.
    if (_isConfigApplied && _fpsOnPreviousSnapshot < 0) {
        Log.Debug("Config applied but previous snapshot is NOT available. Wait for next capture.");
        _waitingForApplyResult = false;
        return;
    }
    _waitingForApplyResult = false;
    // Slow devices aim for 30 FPS instead: at 20 FPS or less on any setting, or at 40 or less once
    // the setting is 5 or lower. This must precede the ratios below, which divide by the target.
    if (_fpsOnlastSnapshot <= static_cast<float>(_minInitialFpsLimit) ||
        (_currentQualitySetting <= 5 && _fpsOnlastSnapshot <= 2.0f * static_cast<float>(_minInitialFpsLimit)))
        _targetFps = 30;

    float ratio = _fpsOnlastSnapshot / static_cast<float>(_targetFps);
    // Before a second snapshot the previous value is -1, so the increase is not a real gain: 40
    // FPS against 60 gives 41 / 60, about 0.68, and normally leads to the "Got better" branch.
    float increase = (_fpsOnlastSnapshot - _fpsOnPreviousSnapshot) / static_cast<float>(_targetFps);
    {
        std::ostringstream line;
        line << "FpsToTarget: " << ZalGmHelper::FormatFloat(ratio) << ",\nIncreaseInLastTry: "
             << ZalGmHelper::FormatFloat(increase) << ",\nFpsOnPreviousSnapshot: "
             << ZalGmHelper::FormatFloat(_fpsOnPreviousSnapshot) << ",\nCurrentQualitySetting: " << _currentQualitySetting;
        Log.Debug(line.str());
    }
    double ratioD = ratio;
    double increaseD = increase;
    int midpoint = RoundHalfEven((_previousQualitySetting + _currentQualitySetting) * 0.5);
    if (ratio > 0.9f) {
        // A big jump suggests that the last step went lower than needed. From setting 10 at 40 FPS
        // to setting 7 at 59 FPS, the ratio is 0.98 and the increase 0.32, so the midpoint 8.5,
        // rounded to 8, is tried. The last condition keeps out the artificial increase of a first
        // snapshot.
        if (ratioD > 0.95 && increaseD > 0.3 && _fpsOnPreviousSnapshot >= 0) {
            Log.Debug("Target FPS is reached. But There was too big difference try higher value");
            SetQualitySetting(midpoint == _currentQualitySetting ? _currentQualitySetting + 1 : midpoint);
        } else {
            Log.Debug("Target FPS is reached");
            SetFinalQualitySetting(_currentQualitySetting);
        }
    } else if (std::abs(increaseD) < 0.05) {
        Log.Debug("Nothing changed on last try, stay! targetFrameRate:" + ZalGmHelper::FormatFloat(_fpsOnlastSnapshot));
        SetFinalQualitySetting(_currentQualitySetting);
    } else if (increaseD < -0.2) {
        Log.Debug("Gone too bad, try lower value");
        SetQualitySetting(midpoint == _currentQualitySetting ? _currentQualitySetting - 1 : midpoint);
    } else if (increaseD < -0.05) {
        Log.Debug("Gone a little bad, go back and stay");
        SetQualitySetting(_previousQualitySetting);
        // Returning to a setting already measured makes SetQualitySetting finalize by itself; the
        // check prevents a second report and a second TuningCompleted.
        if (!IsTuningCompleted) SetFinalQualitySetting(_currentQualitySetting);
    } else {
        Log.Debug("Got better");
        int computed = CalculateQualitySetting(_fpsOnlastSnapshot, _targetFps);
        // Forces a step down when the formula would not give one: 40 FPS at setting 7 computes 7
        // again, so 6 is tried.
        SetQualitySetting(computed < _currentQualitySetting ? computed : _currentQualitySetting - 1);
    }
}

void ZalGmLiveTune::SetQualitySetting(int quality) {
    quality = std::clamp(quality, 1, 10);
    // Tested before the search for earlier samples, because the current setting has usually just
    // been measured and would be taken for a loop. The previous setting is left as it is.
    if (quality == _currentQualitySetting) {
        ApplyQualitySetting(_currentQualitySetting);
        return;
    }
    bool finalize = false;
    bool tried = std::any_of(_previousSamples.begin(), _previousSamples.end(), [&](auto& s) { return s.first == quality; });
    if (tried) {
        Log.Debug("We are in a loop, choose best sample and continue");
        std::pair<int, float> best{0, 0.0f};
        // The highest frame rate wins, whatever its quality; on a tie the setting measured first
        // is kept.
        for (auto& s : _previousSamples)
            if (s.second > best.second) best = s;
        Log.Debug("## BEST SAMPLE: QualitySetting: " + std::to_string(best.first) + ", FPS: " + ZalGmHelper::FormatFloat(best.second));
        quality = best.first;
        // The final step reports and caps by this field, so it must hold the chosen sample's frame
        // rate, not that of the latest snapshot.
        _fpsOnlastSnapshot = best.second;
        finalize = true;
    }
    Log.Debug("Set QualitySetting: " + std::to_string(quality));
    _previousQualitySetting = _currentQualitySetting;
    _currentQualitySetting = quality;
    ApplyQualitySetting(quality);
    if (finalize) SetFinalQualitySetting(quality);
}

// The quality itself takes effect only through the event's subscribers; here just the frame pacing
// is set.
void ZalGmLiveTune::ApplyQualitySetting(int quality) {
    Engine::Application::SetTargetFrameRate(_targetFps);
    Engine::Application::SetVSyncCount(0);
    QualitySettingsApplied.Raise(quality);
}

void ZalGmLiveTune::SetFinalQualitySetting(int quality) {
    IsTuningCompleted = true;
    Log.Info("Best value for Quality Setting is: " + std::to_string(quality) +
             ", best FPS available: " + ZalGmHelper::FormatFloat(_fpsOnlastSnapshot));
    PlayerPrefs::SetInt(QualitySettingKey, quality);
    int finalFps = static_cast<int>(_fpsOnlastSnapshot);
    // Replaces the target set by ApplyQualitySetting with the frame rate actually reached, so this
    // must run after it. The cast drops the fraction: 58.7 becomes 58.
    Engine::Application::SetTargetFrameRate(finalFps);
    // Without a server or stored value the received setting is 0, which lies outside 1–10, so the
    // source becomes Runtime.
    if (_receivedQualitySetting != quality) _source = LiveTuneSource::Runtime;
    CoroutineController::StartCoroutine(ReportPerformanceRoutine(quality, _initialFps, finalFps));
    TuningCompleted.Raise(quality, finalFps, _source);
}

void ZalGmLiveTune::RecordSample(int quality, float averageFps) {
    // The first average for a setting is kept and later ones are dropped, so the best-sample
    // choice compares one value per setting.
    bool known = std::any_of(_previousSamples.begin(), _previousSamples.end(), [&](auto& s) { return s.first == quality; });
    if (known) {
        Log.Warning("Sample is ALREADY recorded");
        return;
    }
    _previousSamples.emplace_back(quality, averageFps);
}

// --- report ---

void ZalGmLiveTune::ReportPerformance(int quality, int initialFps, int finalFps) {
    CoroutineController::StartCoroutine(ReportPerformanceRoutine(quality, initialFps, finalFps));
}

// Sends one attempt: a refused report is logged and not repeated, and the stored quality setting
// does not depend on it.
Engine::Routine ZalGmLiveTune::ReportPerformanceRoutine(int quality, int initialFps, int finalFps) {
    if (!ZalGm::IsInitialized() || !ZalGm::Config()) {
        Log.Error("ZalGm is NOT Initialized yet!");
        co_return;
    }
    Log.Debug("PerformanceReport:\nplayerId:" + std::to_string(ZalGm::PlayerId) + "\ngameId: " +
              std::to_string(ZalGm::Config()->GameId) + "\nqualitySetting: " + std::to_string(quality) +
              "\ninitialFps: " + std::to_string(initialFps) + "\nfinalFps: " + std::to_string(finalFps));
    Engine::FormFields form = ZalGm::CreateRequest();
    form.emplace_back("deviceModel", ZalGm::Config()->DeviceModel);
    form.emplace_back("deviceOs", ZalGm::Config()->DeviceOs);
    form.emplace_back("qualitySetting", std::to_string(quality));
    form.emplace_back("initialFps", std::to_string(initialFps));
    form.emplace_back("finalFps", std::to_string(finalFps));
    auto request = Engine::Http::PostForm(ZalGm::EndpointUrl("performance"), std::move(form),
                                          {.timeoutSeconds = 0, .chunkedTransfer = false, .useExpect100 = false});
    // The routine is suspended here until the request is over; status and body are read only
    // afterwards.
    co_yield request->Wait();
    Engine::Json result;
    if (request->status() != 200) {
        Log.Error("Performance report REJECTED! responseCode: " + std::to_string(request->status()) +
                  " errorCode: " + request->body());
    } else if (ZalGmHelper::GetServerResult(request->body(), result)) {
        Log.Info("Performance report is sent!");
    }
}

} // namespace ZaltroGM
