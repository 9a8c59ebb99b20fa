#pragma once
// Registers the hint components with the component registry, so that a scene or template (the
// hint canvas in assets/ui/tutorials/TutorialCanvas.json, copied into the first scene) can name
// them: TutorialController, TapTutorial, DragTutorial, HoldTutorial, TutorialPicture, and the UI
// widgets the hint canvas is made of (the screens' shared widget bindings).
// Call once before loading such a scene (the app's start-up does; so do tests). Idempotent.
namespace Game::Scripts::Views {

void RegisterTutorialComponents();

} // namespace Game::Scripts::Views
