/*
 * Synthesises the game's short sound cues in code. Each block opens a Synth of a given length in
 * seconds, layers tones and filtered noise on it, and builds the result into one field of the
 * returned struct. A block has its own Synth, so the layers of one cue do not mix into another.
 * The noise seeds are constants, which keeps the samples the same from call to call.
 */
#include "screens/sound/GameSounds.h"

#include "platform/audio/Synth.h"

namespace Game::Scripts::Controllers {

using namespace Engine::Audio;

GameSounds MakeGameSounds() {
    GameSounds g;
    {
        // Short, so that each coin of a quick run is heard on its own.
        Synth s(0.2);
        // The first note lasts until 0.07 s and the second starts at 0.05 s, so they overlap by
        // 0.02 s and leave no gap.
        s.Tone({.at = 0, .seconds = 0.07, .from = 988, .to = 988, .gain = 0.8f, .wave = Wave::Triangle, .attack = 0.002, .decay = 0.03});
        s.Tone({.at = 0.05, .seconds = 0.15, .from = 1319, .to = 1319, .gain = 1, .wave = Wave::Sine, .attack = 0.002, .decay = 0.035, .release = 0.03});
        // An octave above the second note (2 × 1319), quiet and quick to decay, which brightens
        // only its start.
        s.Tone({.at = 0.05, .seconds = 0.12, .from = 2638, .to = 2638, .gain = 0.2f, .attack = 0.002, .decay = 0.02, .release = 0.02});
        g.coin = s.Build("coin", 0.5f);
    }
    {
        Synth s(0.4);
        s.Tone({.at = 0, .seconds = 0.4, .from = 280, .to = 1100, .gain = 0.7f, .wave = Wave::Saw, .attack = 0.02, .decay = 0.25, .release = 0.08});
        // The noise filter opens from 700 to 5000 while the tone climbs nearly two octaves, so
        // both layers rise together.
        s.Noise({.at = 0, .seconds = 0.4, .gain = 1, .cutoffFrom = 700, .cutoffTo = 5000, .attack = 0.05, .decay = 0.2, .release = 0.1, .seed = 3});
        g.padUp = s.Build("pad up", 0.45f);
    }
    {
        Synth s(0.35);
        s.Tone({.at = 0, .seconds = 0.35, .from = 640, .to = 180, .gain = 1, .wave = Wave::Saw, .attack = 0.01, .decay = 0.2, .release = 0.06});
        g.padDown = s.Build("pad down", 0.4f);
    }
    {
        Synth s(0.45);
        s.Tone({.at = 0, .seconds = 0.3, .from = 130, .to = 45, .gain = 1, .wave = Wave::Sine, .attack = 0.002, .decay = 0.09, .release = 0.05});
        // The noise outlasts the 0.3 s tone and fills the buffer to its end.
        s.Noise({.at = 0, .seconds = 0.45, .gain = 1.4f, .cutoffFrom = 3500, .cutoffTo = 250, .attack = 0.001, .decay = 0.07, .release = 0.1, .seed = 7});
        g.obstacle = s.Build("obstacle", 0.6f);
    }
    {
        Synth s(0.7);
        for (int i = 0; i < 3; ++i) {
            // The three voices start at 500, 750 and 1000 Hz, 0.03 s apart, and each glides up an
            // octave. The last begins at 0.06 s and ends at 0.66 s, inside the 0.7 s buffer; a
            // further voice or a longer delay needs that length checked.
            double base = 500.0 * (1 + 0.5 * i);
            s.Tone({.at = 0.03 * i, .seconds = 0.6, .from = base, .to = base * 2, .gain = 0.6f - 0.15f * i, .wave = Wave::Sine,
                    .attack = 0.05, .decay = 0.3, .release = 0.15, .vibratoHz = 9, .vibratoDepth = 0.01});
        }
        s.Noise({.at = 0, .seconds = 0.5, .gain = 0.5f, .cutoffFrom = 1500, .cutoffTo = 7000, .attack = 0.1, .decay = 0.2, .release = 0.15, .seed = 11});
        g.gate = s.Build("gate", 0.4f);
    }
    {
        Synth s(0.4);
        s.Tone({.at = 0, .seconds = 0.4, .from = 523.25, .to = 523.25, .gain = 1, .wave = Wave::Square, .attack = 0.005, .decay = 0.15, .release = 0.08});
        // The octave is part of the buffer, so it follows when SoundController plays the note at
        // another pitch.
        s.Tone({.at = 0, .seconds = 0.4, .from = 1046.5, .to = 1046.5, .gain = 0.3f, .wave = Wave::Sine, .attack = 0.005, .decay = 0.1, .release = 0.08});
        g.paradeNote = s.Build("parade note", 0.35f);
    }
    {
        Synth s(0.03);
        s.Tone({.at = 0, .seconds = 0.03, .from = 2100, .to = 2100, .gain = 1, .wave = Wave::Sine, .attack = 0.001, .decay = 0.008, .release = 0.005});
        g.rewardTick = s.Build("reward tick", 0.2f);
    }
    {
        Synth s(0.15);
        s.Tone({.at = 0, .seconds = 0.15, .from = 1568, .to = 1568, .gain = 1, .wave = Wave::Triangle, .attack = 0.001, .decay = 0.04, .release = 0.03});
        // A fourth above the first tone; it starts at 0.02 s and lasts 0.13 s, ending with the
        // buffer.
        s.Tone({.at = 0.02, .seconds = 0.13, .from = 2093, .to = 2093, .gain = 0.6f, .wave = Wave::Sine, .attack = 0.001, .decay = 0.04, .release = 0.03});
        g.coinLand = s.Build("coin land", 0.3f);
    }
    {
        Synth s(0.05);
        s.Tone({.at = 0, .seconds = 0.05, .from = 900, .to = 600, .gain = 1, .wave = Wave::Sine, .attack = 0.001, .decay = 0.012, .release = 0.01});
        // Only the first 0.01 s has noise, which gives the click its edge before the falling tone.
        s.Noise({.at = 0, .seconds = 0.01, .gain = 0.4f, .cutoffFrom = 6000, .cutoffTo = 2000, .attack = 0.0005, .release = 0.005, .seed = 5});
        g.tap = s.Build("tap", 0.3f);
    }
    return g;
}

} // namespace Game::Scripts::Controllers
