#include "screens/hud/HudComponents.h"

#include "navigation/BlackenManager.h"
#include "platform/resources/ComponentRegistry.h"
#include "screens/gameover/UiWidgetBindings.h"
#include "screens/hud/CurrencyElement.h"
#include "screens/hud/InGamePanel.h"

namespace Game::Scripts::Views {

void RegisterHudComponents() {
    Game::ZaltroTemplates::UI::RegisterUiWidgetBindings();
    // Once per process: a name is registered once (the registry reports a second registration).
    static const bool registered = [] {
        Engine::ComponentRegistry::Register<InGamePanel>("InGamePanel");
        Engine::ComponentRegistry::Register<LoadingPanel>("LoadingPanel");
        Engine::ComponentRegistry::Register<CurrencyElement>("CurrencyElement");
        return true;
    }();
    (void)registered;
    // The first scene's dimming of popups and overlays registers itself from its own file; nothing
    // else names the class, so naming its field table here links that file in.
    (void)ZaltroNavigation::BlackenManager::Fields();
}

} // namespace Game::Scripts::Views
