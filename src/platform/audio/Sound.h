#pragma once
// A sound the mixer plays: mono float samples at the mixer's rate, made by the program (see Synth.h).
#include <string>
#include <vector>

namespace Engine::Audio {

inline constexpr int SampleRate = 48000; // frames per second of the mixer and the device

struct Sound {
    std::string name;
    std::vector<float> samples; // mono, -1..1, at SampleRate
    double Seconds() const { return static_cast<double>(samples.size()) / SampleRate; }
};

} // namespace Engine::Audio
