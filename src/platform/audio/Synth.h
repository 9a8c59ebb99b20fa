#pragma once
// A small synthesiser for making sounds in code at start-up: tones with a pitch sweep and a few
// harmonics, filtered noise, each under an attack/decay envelope, mixed into one buffer.
//
//   Synth s(0.25);                                                   // 0.25 s long
//   s.Tone({.at = 0, .seconds = 0.12, .from = 1320, .to = 1320, .gain = 1});
//   s.Tone({.at = 0.06, .seconds = 0.19, .from = 1760, .to = 1760, .gain = 0.8});
//   Sound coin = s.Build("coin", 0.5f);                              // peak 0.5
//
// Built sounds start and end at zero, so they never click on their own. Noise is seeded, so every
// build gives the same samples.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/Sound.h"

namespace Engine::Audio {

enum class Wave : uint8_t { Sine, Triangle, Square, Saw }; // square and saw with a few harmonics only

struct ToneSpec {
    double at = 0;          // start, seconds into the sound
    double seconds = 0.1;   // length
    double from = 440;      // start frequency (Hz)
    double to = 440;        // end frequency; the sweep is exponential
    float gain = 1;
    Wave wave = Wave::Sine;
    double attack = 0.003;  // seconds to full level
    double decay = 0;       // > 0: exponential fall with this time constant; else flat, then the release
    double release = 0.01;  // fade at the end
    double vibratoHz = 0, vibratoDepth = 0; // depth as a frequency ratio (0.01 = 1 %)
};

struct NoiseSpec {
    double at = 0;
    double seconds = 0.1;
    float gain = 1;
    double cutoffFrom = 4000; // one-pole low-pass cutoff sweep (Hz)
    double cutoffTo = 4000;
    double attack = 0.002;
    double decay = 0;
    double release = 0.01;
    uint32_t seed = 1;
};

class Synth {
public:
    explicit Synth(double seconds);
    void Tone(const ToneSpec& t);
    void Noise(const NoiseSpec& n);
    // Scales to `peak` (when not silent) and fades the first and last millisecond.
    Sound Build(std::string name, float peak) const;
    const std::vector<float>& samples() const { return _buffer; }

private:
    static float Envelope(double t, double length, double attack, double decay, double release);
    std::vector<float> _buffer;
};

} // namespace Engine::Audio
