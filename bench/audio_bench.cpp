// The mixer's cost per device pull (512 frames, 10.7 ms of sound) with every voice busy, next to a
// reference that only sums the same sample buffers (no ramps, interpolation, tone or limiter).
// The mixer runs on the audio device's thread: its cost must stay a small share of the pull's time.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/audio/Mixer.h"
#include "platform/audio/Synth.h"

using namespace Engine::Audio;

namespace {

constexpr int Frames = 512;

std::vector<Sound> MakeSounds() {
    std::vector<Sound> sounds;
    for (int i = 0; i < Mixer::Voices - 1; ++i) {
        Synth s(2.0);
        s.Tone({.at = 0, .seconds = 2.0, .from = 300.0 + 50 * i, .to = 600.0 + 50 * i, .gain = 1, .wave = Wave::Saw});
        sounds.push_back(s.Build("v", 0.1f));
    }
    return sounds;
}

void BM_MixerTwelveVoices(benchmark::State& state) {
    static const std::vector<Sound> sounds = MakeSounds();
    Mixer m;
    uint32_t id = 0;
    for (auto& s : sounds) {
        Command c;
        c.voice = ++id;
        c.sound = &s;
        c.gain = 0.5f;
        c.pitch = 1.1f; // between samples: the interpolating path
        c.loop = true;
        m.Apply(c);
    }
    Command hum;
    hum.voice = ++id;
    hum.kind = VoiceKind::Tone;
    hum.pitch = 120;
    hum.gain = 0.2f;
    m.Apply(hum);
    std::vector<float> out(Frames);
    for (auto _ : state) {
        m.Render(out.data(), Frames);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * Frames);
}
BENCHMARK(BM_MixerTwelveVoices);

void BM_ReferenceSumOfTwelveBuffers(benchmark::State& state) {
    static const std::vector<Sound> sounds = MakeSounds();
    std::vector<float> out(Frames);
    size_t position = 0;
    for (auto _ : state) {
        std::fill(out.begin(), out.end(), 0.f);
        for (auto& s : sounds)
            for (int f = 0; f < Frames; ++f) out[static_cast<size_t>(f)] += 0.5f * s.samples[(position + static_cast<size_t>(f)) % s.samples.size()];
        // The twelfth voice: the same buffer again, where the mixer computes a tone.
        for (int f = 0; f < Frames; ++f) out[static_cast<size_t>(f)] += 0.2f * sounds[0].samples[(position + static_cast<size_t>(f)) % sounds[0].samples.size()];
        position += Frames;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * Frames);
}
BENCHMARK(BM_ReferenceSumOfTwelveBuffers);

} // namespace
