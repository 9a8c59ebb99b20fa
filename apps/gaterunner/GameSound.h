#pragma once
// The run's sound: the audio output chosen from the options and the game's sound controller.
//   --headless or --mute: a null output (no device is opened);
//   --fixed-dt: the sound is mixed by game time (the same samples on every run of a seed);
//   otherwise SDL's audio device, mixed in real time. A machine without sound plays on silently.
#include "GameApp.h"

namespace GateRunner {

// Adds the step that starts the sound (after the first scene is built). The controller lives
// until the run ends.
void AddSoundStep(GameApp& app);

} // namespace GateRunner
