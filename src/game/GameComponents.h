#pragma once
// Registers the game-flow components, and the engine's camera and particle system as the game's
// scene and level files write them, with the component registry, so that the first scene and the
// level templates are data. Call once before loading them (the app's start-up does; so do tests).
// Engine types that are already registered under a name keep their registration. The UI widgets
// of the scene are registered with the HUD's components.
namespace Game::Scripts::Controllers {

void RegisterGameComponents();

} // namespace Game::Scripts::Controllers
