#pragma once
// Registers the end-of-level screens' components (game-over panel, reward animations, league
// table) with the component registry, for the first scene's data. Call once before loading it.
namespace Game::Scripts::Views {

void RegisterEndLevelComponents();

} // namespace Game::Scripts::Views
