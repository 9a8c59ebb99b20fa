#pragma once
// Live quality tuning: picks a quality setting from 1 to 10 from the frame rate the device
// achieves. The host (ZalGmControllerBase) applies each setting as a resolution scale of the
// initial resolution, listening to QualitySettingsApplied.
//
// Made by ZalGm's constructor, after which it is reached as ZalGm::LiveTune. The tuning itself
// (stored and server values, quick tune, snapshots, the performance report) is added here.
#include "platform/core/Event.h"
#include "util/ZalLog.h"

namespace ZaltroGM {

class ZalGmLiveTune {
public:
    ZalGmLiveTune();
    virtual ~ZalGmLiveTune() = default;
    ZalGmLiveTune(const ZalGmLiveTune&) = delete;
    ZalGmLiveTune& operator=(const ZalGmLiveTune&) = delete;

    static constexpr const char* QualitySettingKey = "qualitySetting";

    // Raised each time a quality setting is applied (the host rescales the resolution).
    Engine::Event<int> QualitySettingsApplied;

    // The display resolution when tuning began: the base of every resolution scale.
    int InitialWidth() const { return _initialWidth; }
    int InitialHeight() const { return _initialHeight; }
    // Records the display's current resolution as the initial one.
    void CaptureInitialResolution();

protected:
    ZaltroLog::ZalLog Log;
    int _initialWidth = 0;
    int _initialHeight = 0;
};

} // namespace ZaltroGM
