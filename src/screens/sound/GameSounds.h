#pragma once
// The game's sounds, synthesised at start-up (no sound files): each cue of the game as one short
// buffer. The engine's hum is not here: it is a tone voice of the mixer (see SoundController).
#include "platform/audio/Sound.h"

namespace Game::Scripts::Controllers {

struct GameSounds {
    Engine::Audio::Sound coin;        // two bright notes, up a fourth
    Engine::Audio::Sound padUp;       // rising sweep and whoosh
    Engine::Audio::Sound padDown;     // falling sweep
    Engine::Audio::Sound obstacle;    // thud and crash
    Engine::Audio::Sound gate;        // shimmer rising through the portal
    Engine::Audio::Sound paradeNote;  // one note of the finish fanfare (pitched per block)
    Engine::Audio::Sound rewardTick;  // the reward count
    Engine::Audio::Sound coinLand;    // a coin of the reward reaching the coin bar
    Engine::Audio::Sound tap;         // a button
};

// The same samples on every call.
GameSounds MakeGameSounds();

} // namespace Game::Scripts::Controllers
