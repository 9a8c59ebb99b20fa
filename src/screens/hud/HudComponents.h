#pragma once
// Registers the HUD's components (in-game and loading panels, coin bar, the dimming manager)
// with the component registry, for the first scene's data, together with the UI widgets the scene
// is written with. Call once before loading it.
namespace Game::Scripts::Views {

void RegisterHudComponents();

} // namespace Game::Scripts::Views
