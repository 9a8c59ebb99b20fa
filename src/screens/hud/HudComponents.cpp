#include "screens/hud/HudComponents.h"

#include "navigation/BlackenManager.h"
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
    // The first scene's dimming of popups and overlays (nothing else names the class, so a static
    // registration in its library would not be linked in).
    Engine::ComponentRegistry::Register<ZaltroNavigation::BlackenManager>("BlackenManager");
}

} // namespace Game::Scripts::Views
