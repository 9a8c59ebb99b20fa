#include "screens/hud/HudComponents.h"

#include "platform/resources/ComponentRegistry.h"
#include "screens/gameover/UiWidgetBindings.h"
#include "screens/hud/CurrencyElement.h"
#include "screens/hud/InGamePanel.h"

namespace Game::Scripts::Views {

void RegisterHudComponents() {
    Game::ZaltroTemplates::UI::RegisterUiWidgetBindings();
    Engine::ComponentRegistry::Register<InGamePanel>("InGamePanel");
    Engine::ComponentRegistry::Register<LoadingPanel>("LoadingPanel");
    Engine::ComponentRegistry::Register<CurrencyElement>("CurrencyElement");
}

} // namespace Game::Scripts::Views
