#pragma once
// Static entry to the three navigation managers, and the platform back button.
//
//   Nav::Panel()->ChangePanel("InGamePanel");
//   Nav::Popup()->Register("UpdateRequiredPopup", Models::NavigationType::Stack);
//   Nav::Overlay()->Open("LoadingOverlay");
//
// Each lookup returns the cached manager while its scene object is alive, otherwise the first
// active one found in the loaded scenes (possibly null). All state is state of the run (Engine::RunState).
#include <cstdint>

#include "platform/core/Component.h"

namespace ZaltroNavigation {

class PanelManager;
class PopupManager;
class OverlayManager;

// Scene component that holds editor references to the managers; code reaches them through Nav.
class KelNavigation : public Engine::Component {
public:
    Engine::Ref<PanelManager> PanelManagerRef;
    Engine::Ref<PopupManager> PopupManagerRef;
    Engine::Ref<OverlayManager> OverlayManagerRef;
};

class Nav : public KelNavigation {
public:
    static PanelManager* Panel();
    static PopupManager* Popup();
    static OverlayManager* Overlay();

    // Back button: closes a closable popup, then goes back to "MainMenuPanel"; on the main menu a
    // second press within one second quits.
    static void HandleEscapeButton();

    // UTC (Unix ms) of the last back press on the main menu; INT64_MIN until the first one.
    static int64_t LastQuitRequested();
};

// Routes the Escape key to Nav::HandleEscapeButton once per press. Add it to one scene object.
class BackButtonRouter : public Engine::Component {
public:
    void Update() override;
};

} // namespace ZaltroNavigation
