#pragma once
// The start-up of a run, every step in one list: the components of the scene and level files,
// the GM host, the game's slots wired to the GM client, analytics and the tutorials, the first
// scene (assets/scenes/Main.json, or the demo scene with --demo), then the template screens, the
// Facebook SDK, the debug options and tracking authorization.
#include <string>

#include "Options.h"

namespace GateRunner {

class GameApp;

// Adds the steps above to `app` (before app.Start()).
void AddRunSteps(GameApp& app);

// The game's steps from the GM host to the first scene, as one: false, with a one-line reason,
// when the first scene cannot be built.
bool BuildGame(const Options& options, std::string* error);

} // namespace GateRunner
