#pragma once
// The pre-permission screen shown before the system's app-tracking prompt. Header and description
// come from remote settings; "Allow" asks the GM client for the system prompt and the overlay
// stays open until the permission status changes, "Later" closes it and ends the attempt. Each
// decision is reported to analytics ("ATTCustomOverlay") once the GM client is initialized.
#include <memory>
#include <string>

#include "gm/models/IDFAAuthorizationStatus.h"
#include "gm/remote_settings/RemoteVariable.h"
#include "navigation/OverlayView.h"
#include "platform/tween/Tween.h"
#include "util/ZalLog.h"

namespace Engine {
class Button;
class Graphic;
class Text;
} // namespace Engine

namespace Game::ZaltroTemplates::UI::Common {

class IDFAAuthorizationOverlayParams : public ZaltroNavigation::Models::OverlayParams {
public:
    IDFAAuthorizationOverlayParams(bool openedAtStart, bool isInitial, std::string contentType, bool ignoreCloseButton,
                                   bool showBackgroundImage, bool animationEnabled)
        : OverlayParams(std::move(contentType), ignoreCloseButton, showBackgroundImage, animationEnabled),
          OpenedAtStart(openedAtStart), IsInitial(isInitial) {}
    std::string ToString() const override;

    bool OpenedAtStart = false; // the flow was started at app start
    bool IsInitial = false;     // the first attempt of the flow
};

class IDFAAuthorizationOverlay : public ZaltroNavigation::OverlayView {
public:
    static constexpr const char* _totalShowCountKey = "attOverlayTotalShowCountKey";
    static constexpr const char* HeaderRemoteKey = "idfaAuthorizationHeader";
    static constexpr const char* HeaderDefault =
        "<b><color=#02CE55>Allow now</color></b>, so you will not be distracted by random ads later!";
    static constexpr const char* DescriptionRemoteKey = "idfaAuthorizationDesc";
    static constexpr const char* DescriptionDefault = "97% of users want to see tailored ads.";
    static constexpr float GlowDuration = 0.6f;

    void Open(std::shared_ptr<ZaltroNavigation::Models::OverlayParams> params) override;
    void Close() override;

    void AllowClicked();
    void LaterClicked();
    void OnAuthorizationStatusChanged(ZaltroGM::Models::IDFAAuthorizationStatus status);
    // Reported once the GM client is initialized (held until then; never sent if it never is).
    void ReportDecision(const std::string& decision);
    // Switches both decision buttons on or off.
    void ToggleDecisionButtonSet(bool isEnabled);

    // How many times the overlay has been shown on this device (preference, default 0).
    static int TotalShowCount();

    // Fields: the base's, plus "HeaderText", "DescriptionText" (text objects), "LaterButton",
    // "AllowButton" (button objects) and "GlowImage" (a graphic).
    static const Engine::FieldTable<IDFAAuthorizationOverlay>& Fields();

    Engine::Ref<Engine::Text> _headerText;
    Engine::Ref<Engine::Text> _descriptionText;
    Engine::Ref<Engine::Button> _laterButton;
    Engine::Ref<Engine::Button> _allowButton;
    Engine::Ref<Engine::Graphic> _glowImage;

    const std::shared_ptr<IDFAAuthorizationOverlayParams>& Params() const { return _params; }
    bool IsGlowPulsing() const;

    static ZaltroLog::ZalLog& Log();

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    static void SetTotalShowCount(int value);
    void EnsureRemoteStrings();
    void StopGlow();

    std::unique_ptr<ZaltroGM::RemoteSettings::RemoteString> _headerString;
    std::unique_ptr<ZaltroGM::RemoteSettings::RemoteString> _descriptionString;
    std::shared_ptr<IDFAAuthorizationOverlayParams> _params;
    Engine::TweenPtr _glowTween;
    Engine::Color _initialGlowColor{1, 1, 1, 1};
    Engine::EventToken _statusToken = 0;
    Engine::EventToken _laterToken = 0;
    Engine::EventToken _allowToken = 0;
};

} // namespace Game::ZaltroTemplates::UI::Common
