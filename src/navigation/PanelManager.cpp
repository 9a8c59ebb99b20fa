/*
 * Opens, replaces and closes the full-screen panel. Open refuses while a panel is active, so
 * switching goes through ChangePanel, which closes the old panel and opens the new one from a
 * callback. Close drives the view through Close and OnClosed in one call, since panels have no
 * closing animation to wait for.
 */
#include "navigation/PanelManager.h"

#include <stdexcept>

namespace ZaltroNavigation {

REGISTER_COMPONENT(PanelManager);

PanelManager::PanelManager() { Log.SetComponentName("PanelManager"); }

PanelView* PanelManager::ActivePanelView() const { return dynamic_cast<PanelView*>(ActiveView()); }

PanelView* PanelManager::Open(const std::string& contentType) {
    return Open(std::make_shared<Models::PanelParams>(contentType));
}

PanelView* PanelManager::Open(std::shared_ptr<Models::PanelParams> panelParams) {
    if (PanelView* active = ActivePanelView()) {
        Log.Error(active->ContentType + " is ALREADY opened. Close it or use ChangePanel");
        return nullptr;
    }
    if (panelParams) Log.Debug("Opening Panel: " + panelParams->ContentType);
    auto* view = dynamic_cast<PanelView*>(Initialize(panelParams));
    if (!view) return nullptr;
    view->OpenPanel(std::move(panelParams));
    return view;
}

void PanelManager::ChangePanel(const std::string& contentType) {
    ChangePanel(std::make_shared<Models::PanelParams>(contentType));
}

void PanelManager::ChangePanel(std::shared_ptr<Models::PanelParams> panelParams) {
    PanelView* active = ActivePanelView();
    // Only the content type is compared, so a request for the open panel with other parameters or
    // callbacks is ignored as well.
    if (active && panelParams && active->ContentType == panelParams->ContentType) return;
    Log.Debug("Changing Panel To: " + (panelParams ? panelParams->ContentType : std::string()));
    Engine::Ref<PanelManager> self(this);
    // The callback runs later, when the manager may be gone. The Ref detects that, and the
    // captured shared pointer keeps the parameters alive until then.
    CloseAndDo([self, panelParams] {
        if (self) self->Open(panelParams);
    });
}

void PanelManager::Close() {
    ContentManagerBase::Close();
    if (PanelView* view = ActivePanelView()) {
        Log.Debug("Closing Panel: " + view->ContentType);
        // The view's Close may destroy its own object, so OnClosed is called only if the Ref still
        // finds it.
        Engine::Ref<PanelView> keep(view);
        view->Close();
        if (keep) keep->OnClosed();
    }
}

void PanelManager::ContentClosed(bool isSuccess) {
    if (PanelView* view = ActivePanelView()) {
        // Taken before the base class handles the closing, while the active view is still the old
        // panel.
        PreviousPanelView = Engine::Ref<PanelView>(view);
        Log.Debug("Panel Closed: " + view->ContentType);
    }
    ContentManagerBase::ContentClosed(isSuccess);
}

PanelView* PanelManager::GetPanelView(const std::string& contentType) {
    auto& defs = Definitions();
    if (!defs.ContainsKey(contentType))
        throw std::invalid_argument("Content type " + contentType + " is not defined as a panel!");
    // A defined view that is not a PanelView gives null rather than an exception.
    return dynamic_cast<PanelView*>(defs.Get(contentType).Get());
}

} // namespace ZaltroNavigation
