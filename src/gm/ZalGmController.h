#pragma once
// The GM host placed in the game's first scene (see ZalGmControllerBase).
#include <filesystem>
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
    // The same from the game's GM configuration file (assets/gm/gm-config.json); `baseUrl`, when
    // not empty, replaces the file's (the app passes its --gm-url). Null, with the reason in
    // `error`, when the file cannot be read.
    static ZalGmController* CreateHostFromConfig(const std::filesystem::path& configFile, const std::string& baseUrl,
                                                 std::string* error = nullptr);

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
