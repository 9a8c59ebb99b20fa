#pragma once
// Makes sure the gameplay components (input, worlds, gates, vehicles, track objects, finish line,
// level builder, model parts, the autoplay bot) are registered, so that level and model files can
// name them. Call before loading a level (the app's start-up does); calling again does nothing.
namespace CpiTemplate::Game::Scripts {

void RegisterGameplayComponents();

} // namespace CpiTemplate::Game::Scripts
