#pragma once
// Live quality tuning: picks a quality setting from 1 to 10 from the frame rate the device
// achieves. The host (ZalGmControllerBase) applies each setting as a resolution scale of the
// initial resolution, listening to QualitySettingsApplied.
//
// Made by ZalGm's constructor, after which it is reached as ZalGm::LiveTune. After a successful
// handshake (and only when both the server's liveTuneEnabled and the local "LiveTuneEnabled" are
// on) it applies, in this order of preference: the stored result ("qualitySetting", final), the
// server's prescribed "qualitySetting" (a start for the search), or a quick tune from a 2-second
// frame-rate sample. The iterative search is left to the host game:
//   ZalGm::LiveTune->TakeSnapshot(3);   // measure 3 s at the current quality
//   ZalGm::LiveTune->ApplyResult();     // move the quality, or settle on the final value
// A final value is stored, reported to "performance" and announced with TuningCompleted.
#include <cstdint>
#include <utility>
#include <vector>

#include "gm/ZalGmFpsSampler.h"
#include "platform/core/Event.h"
#include "platform/json/Json.h"
#include "platform/routines/Routine.h"
#include "util/ZalLog.h"

namespace ZaltroGM {

class ZalGmLiveTune {
public:
    enum class LiveTuneSource : int32_t { None = 0, Remote = 1, Runtime = 2 };

    ZalGmLiveTune();
    virtual ~ZalGmLiveTune();
    ZalGmLiveTune(const ZalGmLiveTune&) = delete;
    ZalGmLiveTune& operator=(const ZalGmLiveTune&) = delete;

    static constexpr int SampleRate = 10;
    static constexpr const char* QualitySettingKey = "qualitySetting";
    static constexpr const char* LiveTuneEnabledKey = "LiveTuneEnabled";

    // Raised each time a quality setting is applied (the host rescales the resolution).
    Engine::Event<int> QualitySettingsApplied;
    // Raised when the tuning is final: (quality, fps, source).
    Engine::Event<int, int, LiveTuneSource> TuningCompleted;
    // A final value has been chosen or loaded.
    bool IsTuningCompleted = false;

    // The display resolution when tuning began: the base of every resolution scale.
    int InitialWidth() const { return _initialWidth; }
    int InitialHeight() const { return _initialHeight; }
    // Records the display's current resolution as the initial one.
    void CaptureInitialResolution();

    // Local switch ("LiveTuneEnabled", absent = on) and the server's switch, both needed.
    bool IsLiveTuneEnabled();
    void SetIsLiveTuneEnabled(bool value);

    void LoadConfig();
    bool ApplyRemoteConfig(const Engine::Json& parameters);
    bool ApplyLocalConfig();
    bool ApplyConfig(int quality);
    bool CanBeTuned();
    void QuickTune();
    // Measures `duration` seconds (duration × 10 values); a duration too short for one value is refused.
    void TakeSnapshot(float duration);
    void ApplyResult();
    // averageFps × 9 / targetFps + 1, rounded half to even, within 1–10.
    static int CalculateQualitySetting(float averageFps, int targetFps);
    virtual void SetQualitySetting(int quality);
    void ApplyQualitySetting(int quality);
    void SetFinalQualitySetting(int quality);
    void ReportPerformance(int quality, int initialFps, int finalFps);
    Engine::Routine ReportPerformanceRoutine(int quality, int initialFps, int finalFps);
    void RecordSample(int quality, float averageFps);

    int CurrentQualitySetting() const { return _currentQualitySetting; }
    int PreviousQualitySetting() const { return _previousQualitySetting; }
    int TargetFps() const { return _targetFps; }
    int InitialFps() const { return _initialFps; }
    float FpsOnLastSnapshot() const { return _fpsOnlastSnapshot; }
    float FpsOnPreviousSnapshot() const { return _fpsOnPreviousSnapshot; }
    bool WaitingForApplyResult() const { return _waitingForApplyResult; }
    LiveTuneSource Source() const { return _source; }
    const std::vector<std::pair<int, float>>& PreviousSamples() const { return _previousSamples; }
    ZalGmFpsSampler& Sampler() { return _fpsSampler; }

protected:
    void OnSnapshotTaken(float average);

    ZaltroLog::ZalLog Log;
    int _isLiveTuneEnabled = -1; // -1 not read yet, 1 on, anything else off
    bool _isLiveTuneEnabledFromGameSettings = false;
    LiveTuneSource _source = LiveTuneSource::None;
    int _receivedQualitySetting = 0;
    int _targetFps = 60;
    std::vector<std::pair<int, float>> _previousSamples; // quality → average fps, in the order measured
    ZalGmFpsSampler _fpsSampler;
    int _initialWidth = 0;
    int _initialHeight = 0;
    int _initialFps = -1;
    float _fpsOnPreviousSnapshot = -1;
    float _fpsOnlastSnapshot = -1;
    bool _waitingForApplyResult = false;
    bool _isConfigApplied = false;
    int _previousQualitySetting = 10;
    int _currentQualitySetting = 10;
    int _minInitialFpsLimit = 20;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace ZaltroGM
