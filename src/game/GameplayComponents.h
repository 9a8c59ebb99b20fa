#pragma once
// Registers the gameplay components (input, worlds, gates, vehicles, track objects, finish line,
// level builder, model parts) with the component registry, so that level and model files can name
// them. Call once before loading a level (the app's start-up does).
namespace CpiTemplate::Game::Scripts {

void RegisterGameplayComponents();

} // namespace CpiTemplate::Game::Scripts
