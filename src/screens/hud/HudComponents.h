#pragma once
// Registers the HUD's components (in-game and loading panels, coin bar, plain end-of-level panel)
// with the component registry, for the first scene's data. Call once before loading it.
namespace Game::Scripts::Views {

void RegisterHudComponents();

} // namespace Game::Scripts::Views
