#include "screens/tutorials/TutorialComponents.h"

#include "platform/resources/ComponentRegistry.h"
#include "screens/gameover/UiWidgetBindings.h"
#include "screens/tutorials/DragTutorial.h"
#include "screens/tutorials/HoldTutorial.h"
#include "screens/tutorials/TapTutorial.h"
#include "screens/tutorials/TutorialController.h"
#include "screens/tutorials/TutorialPicture.h"

namespace Game::Scripts::Views {

void RegisterTutorialComponents() {
    using Engine::ComponentRegistry;
    // The hint canvas is made of the engine's UI widgets as well.
    Game::ZaltroTemplates::UI::RegisterUiWidgetBindings();
    // Once per process: a name is registered once (the registry reports a second registration).
    static const bool registered = [] {
        ComponentRegistry::Register<Controllers::TutorialController>("TutorialController");
        ComponentRegistry::Register<TapTutorial>("TapTutorial");
        ComponentRegistry::Register<DragTutorial>("DragTutorial");
        ComponentRegistry::Register<HoldTutorial>("HoldTutorial");
        ComponentRegistry::Register<TutorialPicture>("TutorialPicture");
        return true;
    }();
    (void)registered;
}

} // namespace Game::Scripts::Views
