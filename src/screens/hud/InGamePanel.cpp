/*
 * Refreshes the level label before the in-game panel opens, and has both panels report their close
 * straight after the base class closes them.
 */
#include "screens/hud/InGamePanel.h"

#include <string>

#include "game/PlayerData.h"

namespace Game::Scripts::Views {

void InGamePanel::Open(std::shared_ptr<ZaltroNavigation::Models::PanelParams> panelParams) {
    if (_levelText) _levelText->SetText("LEVEL " + std::to_string(Models::PlayerData::PlayerLevel()));
    PanelView::Open(std::move(panelParams));
}

// Names ContentBase's version explicitly, then calls OnClosed itself without waiting.
void InGamePanel::Close() {
    ContentBase::Close();
    OnClosed();
}

const Engine::FieldTable<InGamePanel>& InGamePanel::Fields() {
    static const auto table = Engine::FieldTable<InGamePanel>().Ref("_levelText", &InGamePanel::_levelText);
    return table;
}

void LoadingPanel::Open(std::shared_ptr<ZaltroNavigation::Models::PanelParams> panelParams) {
    PanelView::Open(std::move(panelParams));
    // Cleared after the base Open, so it is false whatever that call did to it.
    IsSuccess = false;
}

void LoadingPanel::Close() {
    ContentBase::Close();
    OnClosed();
}

} // namespace Game::Scripts::Views
