#pragma once
// The GM host placed in the game's first scene (see ZalGmControllerBase).
#include <string>

#include "gm/ZalGmControllerBase.h"

namespace ZaltroGames {

class ZalGmController : public ZaltroGM::ZalGmControllerBase {
public:
    ZalGmController() = default;
    explicit ZalGmController(ZaltroGM::ZalGmHostSettings settings) : ZalGmControllerBase(std::move(settings)) {}

    // Creates the host object "ZalGmController" in the active scene with `settings`; it is created
    // (awake) at once and starts the handshake before its first frame update.
    static ZalGmController* CreateHost(ZaltroGM::ZalGmHostSettings settings);

protected:
    void OnAwake() override { ZalGmControllerBase::OnAwake(); }
    void OnApplicationPause(bool paused) override { ZalGmControllerBase::OnApplicationPause(paused); }
    void OnApplicationFocus(bool focused) override { ZalGmControllerBase::OnApplicationFocus(focused); }
    void OnQualitySettingsApplied(int qualitySetting) override {
        ZalGmControllerBase::OnQualitySettingsApplied(qualitySetting);
    }
    std::string ClassName() const override { return "ZalGmController"; }
};

} // namespace ZaltroGames
