#pragma once
// Keeps exactly one full-screen panel open and switches between panels by content type.
#include <memory>
#include <string>

#include "navigation/ContentManagerBase.h"
#include "navigation/PanelView.h"

namespace ZaltroNavigation {

class PanelManager : public ContentManagerBase {
public:
    PanelManager();

    // Opens a panel when none is open; returns the view, or null (a panel is open, unknown type).
    PanelView* Open(const std::string& contentType);
    virtual PanelView* Open(std::shared_ptr<Models::PanelParams> panelParams);
    // Replaces the open panel: the old one closes now, the new one opens one physics step (real
    // time) after the old one's Closed. Nothing happens when the requested panel is already open.
    void ChangePanel(const std::string& contentType);
    void ChangePanel(std::shared_ptr<Models::PanelParams> panelParams);
    // Closes the open panel synchronously (view Close, then OnClosed).
    void Close() override;
    // The defined view for a content type; an undefined type throws std::invalid_argument.
    PanelView* GetPanelView(const std::string& contentType);

    PanelView* ActivePanelView() const;
    // The last panel view that closed (informational).
    Engine::Ref<PanelView> PreviousPanelView;

    void ContentClosed(bool isSuccess) override;
};

} // namespace ZaltroNavigation
