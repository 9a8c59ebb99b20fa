/*
 * Finds and caches the three managers for the current run and turns the Escape key into back
 * navigation. BackButtonRouter polls the key each frame and calls HandleEscapeButton, which uses
 * the same cached lookups as other callers. The cached managers and the time of the last quit
 * request share one NavState.
 */
#include "navigation/Nav.h"

#include <limits>

#include "navigation/CommonContentTypes.h"
#include "navigation/OverlayManager.h"
#include "navigation/PanelManager.h"
#include "navigation/PopupManager.h"
#include "platform/app/Application.h"
#include "platform/core/Runtime.h"
#include "platform/input/Input.h"
#include "platform/time/Time.h"
#include "util/ZalLog.h"

namespace ZaltroNavigation {
namespace {

constexpr int64_t NoQuitRequest = std::numeric_limits<int64_t>::min();

// The run's managers (found on first use) and the time of the last back press that asked to quit.
struct NavState {
    Engine::Ref<PanelManager> panel;
    Engine::Ref<PopupManager> popup;
    Engine::Ref<OverlayManager> overlay;
    int64_t lastQuitRequested = NoQuitRequest;
};
NavState& S() { return Engine::RunState<NavState>(); }

// A cached manager that is gone gives null from Get, which triggers a new search. Without a
// current runtime there is no search and the result is null, so callers have to test it.
template <class T>
T* Lookup(Engine::Ref<T>& cache) {
    if (T* m = cache.Get()) return m;
    cache = Engine::Ref<T>(Engine::Runtime::Current() ? Engine::FindObjectOfType<T>() : nullptr);
    return cache.Get();
}

ZaltroLog::ZalLog& BackLog() {
    static ZaltroLog::ZalLog log("Nav", ZaltroLog::DebugLevels::Info);
    return log;
}

} // namespace

REGISTER_COMPONENT(KelNavigation);
REGISTER_COMPONENT(Nav);
REGISTER_COMPONENT(BackButtonRouter);

PanelManager* Nav::Panel() { return Lookup(S().panel); }
PopupManager* Nav::Popup() { return Lookup(S().popup); }
OverlayManager* Nav::Overlay() { return Lookup(S().overlay); }

int64_t Nav::LastQuitRequested() { return S().lastQuitRequested; }

// Closing a popup does not end the handling: the same press goes on to the panel. Without an
// active panel nothing more happens, and no quit request is recorded.
void Nav::HandleEscapeButton() {
    if (PopupManager* popups = Popup()) {
        PopupView* popup = popups->ActivePopupView();
        if (popup && popup->CloseButton) popups->Close();
    }
    PanelManager* panels = Panel();
    PanelView* panel = panels ? panels->ActivePanelView() : nullptr;
    if (!panel) return;
    if (panel->ContentType != CommonContentTypes::MainMenuPanel) {
        // Going back means the main menu; a game without one stays where it is rather than
        // closing its panel and leaving the screen empty.
        if (!panels->Definitions().ContainsKey(CommonContentTypes::MainMenuPanel)) {
            BackLog().Info("Back button: " + panel->ContentType + " has no back target; nothing changes");
            return;
        }
        panels->ChangePanel(CommonContentTypes::MainMenuPanel);
        return;
    }
    const int64_t now = Engine::Time::UtcNowMs();
    // The sentinel test comes first because subtracting INT64_MIN from the current time would
    // overflow. With a press at 10000 ms, one at 10999 quits (999 < 1000), while one at 11000 only
    // becomes the new first press.
    if (S().lastQuitRequested != NoQuitRequest && now - S().lastQuitRequested < 1000) {
        Engine::Application::Quit();
        return;
    }
    S().lastQuitRequested = now;
}

void BackButtonRouter::Update() {
    if (Engine::Input::GetKeyDown(Engine::KeyCode::Escape)) Nav::HandleEscapeButton();
}

} // namespace ZaltroNavigation
