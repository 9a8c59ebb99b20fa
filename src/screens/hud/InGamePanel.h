#pragma once
// The panels that frame a level: the in-game panel ("LEVEL n") and the loading panel.
//
// Scene fields of InGamePanel: "_levelText": path of the Text that shows the level label.
#include <memory>

#include "navigation/PanelView.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/ui/Text.h"

namespace Game::Scripts::Views {

class InGamePanel : public ZaltroNavigation::PanelView {
public:
    // Shows "LEVEL " + the player's level, then opens as any panel.
    void Open(std::shared_ptr<ZaltroNavigation::Models::PanelParams> panelParams) override;
    // Deactivates, then reports the close at once.
    void Close() override;

    static const Engine::FieldTable<InGamePanel>& Fields();

    Engine::Ref<Engine::Text> _levelText;
};

class LoadingPanel : public ZaltroNavigation::PanelView {
public:
    // Opens as any panel and reports no success.
    void Open(std::shared_ptr<ZaltroNavigation::Models::PanelParams> panelParams) override;
    void Close() override;
};

} // namespace Game::Scripts::Views
