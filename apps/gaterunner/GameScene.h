#pragma once
// The game's first scene at start-up: registers the components of the scene and level files,
// wires the game flow to the GM client, creates the GM host and loads assets/scenes/Main.json.
#include "Options.h"

namespace GateRunner {

// Adds the start-up step (AppBootstrap) that builds the game.
void AddGameStartup();

// The step itself: false, with a one-line reason, when the first scene cannot be built.
bool BuildGame(const Options& options, std::string* error);

} // namespace GateRunner
