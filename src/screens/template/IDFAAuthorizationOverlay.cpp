/*
 * Shows the pre-permission screen, pulses its glow and passes the player's choice on. Open counts
 * the showing, subscribes to status changes, hooks up the buttons, fills in the texts and starts
 * the pulse. A tap first disables both buttons and queues the analytics report; Allow then waits
 * for a status change to close the overlay, while Later closes it directly. The status
 * subscription and the glow tween are released in both Close and OnDestroy, and a token of 0 or a
 * null tween means there is nothing to release.
 */
#include "screens/template/IDFAAuthorizationOverlay.h"

#include "analytics/ZalAnalyticsController.h"
#include "gm/ZalGm.h"
#include "gm/ZalGmConfig.h"
#include "gm/ZalGmIDFAController.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/Button.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Text.h"

namespace Game::ZaltroTemplates::UI::Common {

using ZaltroGM::ZalGmIDFAController;

namespace {
const char* TrueFalse(bool b) { return b ? "True" : "False"; }

} // namespace

std::string IDFAAuthorizationOverlayParams::ToString() const {
    return "IDFAAuthorizationOverlayParams(" + ContentType + ", OpenedAtStart: " + TrueFalse(OpenedAtStart) +
           ", IsInitial: " + TrueFalse(IsInitial) + ")";
}

ZaltroLog::ZalLog& IDFAAuthorizationOverlay::Log() {
    static ZaltroLog::ZalLog log("IDFAAuthorizationOverlay", ZaltroLog::DebugLevels::Debug);
    return log;
}

int IDFAAuthorizationOverlay::TotalShowCount() { return Engine::PlayerPrefs::GetInt(_totalShowCountKey, 0); }
void IDFAAuthorizationOverlay::SetTotalShowCount(int value) { Engine::PlayerPrefs::SetInt(_totalShowCountKey, value); }

const Engine::FieldTable<IDFAAuthorizationOverlay>& IDFAAuthorizationOverlay::Fields() {
    using O = IDFAAuthorizationOverlay;
    // Built on the first call and shared by all instances; Inherit adds the base view's fields to
    // the five bound here.
    static const auto table = Engine::FieldTable<O>()
                                  .Inherit(OverlayView::Fields())
                                  .Ref("HeaderText", &O::_headerText)
                                  .Ref("DescriptionText", &O::_descriptionText)
                                  .Ref("LaterButton", &O::_laterButton)
                                  .Ref("AllowButton", &O::_allowButton)
                                  .Ref("GlowImage", &O::_glowImage);
    return table;
}

void IDFAAuthorizationOverlay::Awake() {
    EnsureRemoteStrings();
    // Taken before a pulse has changed the color, because StopGlow restores its red, green and
    // blue from this copy.
    if (auto* glow = _glowImage.Get()) _initialGlowColor = glow->color();
}

// Called from both Awake and Open, so the strings exist whichever runs first; the null checks keep
// those already made.
void IDFAAuthorizationOverlay::EnsureRemoteStrings() {
    if (!_headerString)
        _headerString = std::make_unique<ZaltroGM::RemoteSettings::RemoteString>(HeaderRemoteKey, HeaderDefault);
    if (!_descriptionString)
        _descriptionString =
            std::make_unique<ZaltroGM::RemoteSettings::RemoteString>(DescriptionRemoteKey, DescriptionDefault);
}

void IDFAAuthorizationOverlay::OnDestroy() {
    // Covers an overlay destroyed without Close: the status handler captures this and must not
    // outlive it.
    if (_statusToken) ZalGmIDFAController::AuthorizationStatusChanged.Unsubscribe(_statusToken);
    _statusToken = 0;
    StopGlow();
}

void IDFAAuthorizationOverlay::Open(std::shared_ptr<ZaltroNavigation::Models::OverlayParams> params) {
    // The cast gives null when the params are of another type; the click handlers then treat both
    // flags as false. It must come before the std::move below, which gives the pointer away.
    _params = std::dynamic_pointer_cast<IDFAAuthorizationOverlayParams>(params);
    // Raised before a decision can be made, so the first showing on a device turns 0 into 1 and
    // its report carries 1.
    SetTotalShowCount(TotalShowCount() + 1);
    if (!_statusToken)
        _statusToken = ZalGmIDFAController::AuthorizationStatusChanged.Subscribe(
            [this](ZaltroGM::Models::IDFAAuthorizationStatus s) { OnAuthorizationStatusChanged(s); });
    OverlayView::Open(std::move(params));

    // One handler per button, however often the overlay opens.
    if (auto* later = _laterButton.Get(); later && !_laterToken)
        _laterToken = later->onClick.Subscribe([this] { LaterClicked(); });
    if (auto* allow = _allowButton.Get(); allow && !_allowToken)
        _allowToken = allow->onClick.Subscribe([this] { AllowClicked(); });
    ToggleDecisionButtonSet(true);

    EnsureRemoteStrings();
    if (auto* header = _headerText.Get()) header->SetText(_headerString->Value());
    if (auto* description = _descriptionText.Get()) description->SetText(_descriptionString->Value());

    if (auto* glow = _glowImage.Get()) {
        // Ends a pulse left from an earlier Open and restores full opacity. Without it a reopening
        // halfway through a fade would start the new pulse from that half-faded alpha.
        StopGlow();
        Engine::Color faded = glow->color();
        faded.a = 0;
        // The tween's getter and setter hold this reference, not the raw pointer, and test it on
        // each use, since the graphic can go away while the tween still runs.
        Engine::Ref<Engine::Graphic> target(glow);
        // Each leg lasts GlowDuration: the glow fades to alpha 0 in 0.6 s and returns in the next
        // 0.6 s, a cycle of 1.2 s that repeats until StopGlow kills it.
        _glowTween = Engine::Tweens::DOColor(
                         glow, [target] { return target ? target->color() : Engine::Color{}; },
                         [target](const Engine::Color& c) {
                             if (target) target->SetColor(c);
                         },
                         faded, GlowDuration)
                         ->SetLoops(-1, Engine::LoopType::Yoyo);
    }
}

void IDFAAuthorizationOverlay::Close() {
    if (_statusToken) ZalGmIDFAController::AuthorizationStatusChanged.Unsubscribe(_statusToken);
    _statusToken = 0;
    OverlayView::Close();
    StopGlow();
}

// Kills the pulse without completing it and puts the glow back at full opacity.
void IDFAAuthorizationOverlay::StopGlow() {
    if (_glowTween) _glowTween->Kill(false);
    _glowTween = nullptr;
    if (auto* glow = _glowImage.Get()) {
        // Only the color channels come from the recorded value; alpha is set to 1 even if the glow
        // began with another one.
        Engine::Color c = _initialGlowColor;
        c.a = 1;
        glow->SetColor(c);
    }
}

bool IDFAAuthorizationOverlay::IsGlowPulsing() const { return _glowTween && _glowTween->IsActive(); }

void IDFAAuthorizationOverlay::AllowClicked() {
    StopGlow();
    // Both buttons go off while the overlay waits for the status, so a second tap cannot report or
    // request again.
    ToggleDecisionButtonSet(false);
    ReportDecision("Allow");
    bool atStart = _params && _params->OpenedAtStart;
    bool isInitial = _params && _params->IsInitial;
    // The overlay stays open until the permission status changes.
    ZalGmIDFAController::RequestAuthorization(atStart, isInitial);
}

void IDFAAuthorizationOverlay::LaterClicked() {
    ToggleDecisionButtonSet(false);
    ReportDecision("Later");
    // The overlay is told to close before the callback runs, so whatever the callback starts comes
    // after that request.
    CloseOverlay();
    ZalGmIDFAController::ExecuteCallback();
}

// The status value is ignored: granted or denied, a change ends the wait.
void IDFAAuthorizationOverlay::OnAuthorizationStatusChanged(ZaltroGM::Models::IDFAAuthorizationStatus) { CloseOverlay(); }

void IDFAAuthorizationOverlay::ToggleDecisionButtonSet(bool isEnabled) {
    if (auto* later = _laterButton.Get()) later->SetEnabled(isEnabled);
    if (auto* allow = _allowButton.Get()) allow->SetEnabled(isEnabled);
}

void IDFAAuthorizationOverlay::ReportDecision(const std::string& decision) {
    bool atStart = _params && _params->OpenedAtStart;
    bool isInitial = _params && _params->IsInitial;
    // The lambda may run long after the overlay has closed, so it copies the decision and flags
    // and does not capture this. The show count is read when the lambda runs, through a static
    // method.
    ZaltroGM::ZalGm::DoAfterInitialized([decision, atStart, isInitial] {
        auto* config = ZaltroGM::ZalGm::Config();
        // Without a config both test values are reported as 0.
        int32_t abTestId = config ? config->AbTestId : 0;
        int32_t abTestGroup = config ? config->AbTestGroup : 0;
        int count = TotalShowCount();
        Log().Debug("ATTCustomOverlay event Reported!\nAbTestId: " + std::to_string(abTestId) +
                    "\nAbTestGroup: " + std::to_string(abTestGroup) + "\nResult: " + decision +
                    "\nAtStart: " + TrueFalse(atStart) + "\nIsInitial: " + TrueFalse(isInitial) +
                    "\nShowCount: " + std::to_string(count));
        ZaltroAnalytics::ZalAnalyticsController::Report(
            "ATTCustomOverlay", std::nullopt,
            ZaltroAnalytics::Params({{"AbTestId", abTestId},
                                     {"AbTestGroup", abTestGroup},
                                     {"Result", decision},
                                     {"AtStart", TrueFalse(atStart)},
                                     {"IsInitial", TrueFalse(isInitial)},
                                     {"Count", count}}));
    });
}

} // namespace Game::ZaltroTemplates::UI::Common
