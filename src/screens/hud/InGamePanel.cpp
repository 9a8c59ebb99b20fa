#include "screens/hud/InGamePanel.h"

#include <string>

#include "game/PlayerData.h"

namespace Game::Scripts::Views {

void InGamePanel::Open(std::shared_ptr<ZaltroNavigation::Models::PanelParams> panelParams) {
    if (_levelText) _levelText->SetText("LEVEL " + std::to_string(Models::PlayerData::PlayerLevel()));
    PanelView::Open(std::move(panelParams));
}

void InGamePanel::Close() {
    ContentBase::Close();
    OnClosed();
}

void InGamePanel::LoadFields(const Engine::Json& f, Engine::TemplateContext& ctx) {
    auto it = f.find("_levelText");
    if (it == f.end() || !it->is_string()) return;
    ctx.ResolveComponent<Engine::Text>(it->get<std::string>(),
                                       [this](Engine::Text* t) { _levelText = Engine::Ref<Engine::Text>(t); });
}

void LoadingPanel::Open(std::shared_ptr<ZaltroNavigation::Models::PanelParams> panelParams) {
    PanelView::Open(std::move(panelParams));
    IsSuccess = false;
}

void LoadingPanel::Close() {
    ContentBase::Close();
    OnClosed();
}

} // namespace Game::Scripts::Views
