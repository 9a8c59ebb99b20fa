/*
 * Adds tones and filtered noise into one mono buffer whose length is fixed at construction. Tone
 * and Noise step through their samples alike: sweep a frequency, apply the shared Envelope, and
 * add to what is there, dropping what runs past the end. Layers may sum beyond 1, so Build sets
 * the level last, on a copy.
 */
#include "platform/audio/Synth.h"

#include <algorithm>
#include <cmath>

namespace Engine::Audio {

namespace {
constexpr double TwoPi = 6.283185307179586;

float WaveAt(Wave w, double phase) {
    switch (w) {
    case Wave::Sine: return static_cast<float>(std::sin(TwoPi * phase));
    case Wave::Triangle: {
        double p = phase - std::floor(phase);
        // Rises from -1 at p = 0 to 1 at p = 0.5, then falls back; p = 0.25 gives 0.
        return static_cast<float>(p < 0.5 ? 4 * p - 1 : 3 - 4 * p);
    }
    case Wave::Square: // odd harmonics 1, 3, 5, 7: round enough not to alias at game pitches
        return static_cast<float>((std::sin(TwoPi * phase) + std::sin(3 * TwoPi * phase) / 3 +
                                   std::sin(5 * TwoPi * phase) / 5 + std::sin(7 * TwoPi * phase) / 7) / 1.2);
    case Wave::Saw:
        return static_cast<float>((std::sin(TwoPi * phase) + std::sin(2 * TwoPi * phase) / 2 +
                                   std::sin(3 * TwoPi * phase) / 3 + std::sin(4 * TwoPi * phase) / 4) / 1.5);
    }
    return 0;
}
} // namespace

Synth::Synth(double seconds) : _buffer(static_cast<size_t>(std::max(0.0, seconds) * SampleRate), 0.f) {}

float Synth::Envelope(double t, double length, double attack, double decay, double release) {
    if (t < 0 || t >= length) return 0;
    double e = attack > 0 && t < attack ? t / attack : 1;
    // The exponent stays 0 during the attack, so the decay starts from full level when the attack
    // ends.
    if (decay > 0) e *= std::exp(-(t - std::min(t, attack)) / decay);
    if (release > 0 && length - t < release) e *= (length - t) / release;
    return static_cast<float>(e);
}

void Synth::Tone(const ToneSpec& t) {
    const size_t first = static_cast<size_t>(std::max(0.0, t.at) * SampleRate);
    const size_t count = static_cast<size_t>(t.seconds * SampleRate);
    const double ratio = t.from > 0 && t.to > 0 ? std::log(t.to / t.from) : 0;
    double phase = 0;
    for (size_t i = 0; i < count && first + i < _buffer.size(); ++i) {
        const double time = static_cast<double>(i) / SampleRate;
        // Equal times give equal pitch ratios: 440 to 880 Hz passes about 622 Hz halfway. Without
        // two positive ends the ratio is 0 and the frequency stays at `from`.
        double f = t.from * std::exp(ratio * (time / t.seconds));
        if (t.vibratoHz > 0) f *= 1 + t.vibratoDepth * std::sin(TwoPi * t.vibratoHz * time);
        _buffer[first + i] += t.gain * Envelope(time, t.seconds, t.attack, t.decay, t.release) * WaveAt(t.wave, phase);
        // Summing the phase step by step keeps the wave continuous while sweep and vibrato change
        // f.
        phase += f / SampleRate;
        phase -= std::floor(phase);
    }
}

void Synth::Noise(const NoiseSpec& n) {
    const size_t first = static_cast<size_t>(std::max(0.0, n.at) * SampleRate);
    const size_t count = static_cast<size_t>(n.seconds * SampleRate);
    uint32_t state = n.seed ? n.seed : 1;
    float low = 0;
    const double ratio = n.cutoffFrom > 0 && n.cutoffTo > 0 ? std::log(n.cutoffTo / n.cutoffFrom) : 0;
    for (size_t i = 0; i < count && first + i < _buffer.size(); ++i) {
        const double time = static_cast<double>(i) / SampleRate;
        state = state * 1664525u + 1013904223u;
        // The top 24 bits of the state map to -1 up to just under 1.
        const float white = static_cast<float>(state >> 8) / 8388608.f - 1.f;
        const double cutoff = n.cutoffFrom * std::exp(ratio * (time / n.seconds));
        // Share of the gap to the input closed per sample: a 4000 Hz cutoff gives about 0.41.
        const float k = static_cast<float>(1 - std::exp(-TwoPi * cutoff / SampleRate));
        low += (white - low) * k;
        _buffer[first + i] += n.gain * Envelope(time, n.seconds, n.attack, n.decay, n.release) * low;
    }
}

Sound Synth::Build(std::string name, float peak) const {
    Sound s;
    s.name = std::move(name);
    s.samples = _buffer;
    float max = 0;
    for (float v : s.samples) max = std::max(max, std::abs(v));
    if (max > 0)
        for (float& v : s.samples) v *= peak / max;
    // 48 samples, or half of a shorter sound, so the two fades never overlap.
    const size_t edge = std::min<size_t>(SampleRate / 1000, s.samples.size() / 2);
    for (size_t i = 0; i < edge; ++i) {
        const float g = static_cast<float>(i) / static_cast<float>(edge);
        s.samples[i] *= g;
        s.samples[s.samples.size() - 1 - i] *= g;
    }
    return s;
}

} // namespace Engine::Audio
