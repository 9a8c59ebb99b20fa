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
#include "util/RuntimeReset.h"
#include "util/ZalLog.h"

namespace ZaltroNavigation {
namespace {

constexpr int64_t NoQuitRequest = std::numeric_limits<int64_t>::min();

bool g_armed = false;
Engine::Ref<PanelManager> g_panel;
Engine::Ref<PopupManager> g_popup;
Engine::Ref<OverlayManager> g_overlay;
int64_t g_lastQuitRequested = NoQuitRequest;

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

void Nav::Arm() {
    ZaltroUtils::ResetOnShutdown(g_armed, [] {
        g_panel.Reset();
        g_popup.Reset();
        g_overlay.Reset();
        g_lastQuitRequested = NoQuitRequest;
    });
}

PanelManager* Nav::Panel() { Arm(); return Lookup(g_panel); }
PopupManager* Nav::Popup() { Arm(); return Lookup(g_popup); }
OverlayManager* Nav::Overlay() { Arm(); return Lookup(g_overlay); }

int64_t Nav::LastQuitRequested() { return g_lastQuitRequested; }

void Nav::HandleEscapeButton() {
    Arm();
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
    if (g_lastQuitRequested != NoQuitRequest && now - g_lastQuitRequested < 1000) {
        Engine::Application::Quit();
        return;
    }
    g_lastQuitRequested = now;
}

void BackButtonRouter::Update() {
    if (Engine::Input::GetKeyDown(Engine::KeyCode::Escape)) Nav::HandleEscapeButton();
}

} // namespace ZaltroNavigation
