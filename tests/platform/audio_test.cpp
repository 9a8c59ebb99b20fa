// The mixer on synthetic input (ramps, stealing, limiter, pause), the synthesiser, and the output on
// SDL's disk driver: what the game renders by game time is what lands in the file.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/audio/Mixer.h"
#include "platform/audio/Output.h"
#include "platform/audio/Synth.h"
#include "support/AudioAnalysis.h"
#include "support/TestWorld.h"

using namespace Engine::Audio;

namespace {

Sound Constant(float level, int frames) {
    Sound s;
    s.name = "dc";
    s.samples.assign(static_cast<size_t>(frames), level);
    return s;
}

std::vector<float> Render(Mixer& m, int frames) {
    std::vector<float> out(static_cast<size_t>(frames));
    m.Render(out.data(), frames);
    return out;
}

float MaxStep(const std::vector<float>& a, float previous = 0) {
    float step = 0;
    for (float v : a) {
        step = std::max(step, std::abs(v - previous));
        previous = v;
    }
    return step;
}

float Peak(const std::vector<float>& a) {
    float p = 0;
    for (float v : a) p = std::max(p, std::abs(v));
    return p;
}

Command Play(uint32_t id, const Sound* s, float gain, uint8_t priority = 0, bool loop = false) {
    Command c;
    c.type = Command::Play;
    c.voice = id;
    c.sound = s;
    c.gain = gain;
    c.loop = loop;
    c.priority = priority;
    return c;
}

// Waits (bounded) until `done` holds, yielding; false if it never does.
bool WaitFor(const std::function<bool()>& done, double seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

uint64_t FileSize(const std::filesystem::path& file) {
    std::error_code ec;
    const auto n = std::filesystem::file_size(file, ec);
    return ec ? 0 : n;
}

Command Simple(Command::Type type, uint32_t id = 0, float gain = 0) {
    Command c;
    c.type = type;
    c.voice = id;
    c.gain = gain;
    return c;
}

} // namespace

// A level that jumps from 0 to 0.5 and back (the worst case for a click) comes out as ramps no
// steeper than the ramp lengths allow, for every way a voice starts and ends.
TEST(AudioMixerTest, EveryStartAndEndIsARamp) {
    const float level = 0.5f;
    Sound dc = Constant(level, SampleRate);
    Sound shortDc = Constant(level, 2000);
    struct Case {
        const char* what;
        std::function<void(Mixer&)> before, after;
        float maxStep;
    };
    const float start = level / Mixer::StartRampFrames * 1.01f;
    const float stop = level / Mixer::StopRampFrames * 1.01f;
    const float end = level / Mixer::EndFadeFrames * 1.01f;
    const float pause = level / Mixer::PauseRampFrames * 1.01f;
    std::vector<Case> cases = {
        {"start then stop", [&](Mixer& m) { m.Apply(Play(1, &dc, 1)); }, [](Mixer& m) { m.Apply(Simple(Command::Stop, 1)); },
         std::max(start, stop)},
        {"start then stop all", [&](Mixer& m) { m.Apply(Play(1, &dc, 1)); }, [](Mixer& m) { m.Apply(Simple(Command::StopAll)); },
         std::max(start, stop)},
        {"a sample running out", [&](Mixer& m) { m.Apply(Play(1, &shortDc, 1)); }, [](Mixer&) {}, std::max(start, end)},
        {"gain change", [&](Mixer& m) { m.Apply(Play(1, &dc, 1)); },
         [](Mixer& m) { m.Apply(Simple(Command::SetGain, 1, 0.1f)); }, std::max(start, level / Mixer::GlideFrames * 1.01f)},
        {"pause", [&](Mixer& m) { m.Apply(Play(1, &dc, 1)); }, [](Mixer& m) { m.Apply(Simple(Command::Pause)); },
         std::max(start, pause)},
        {"mute", [&](Mixer& m) { m.Apply(Play(1, &dc, 1)); }, [](Mixer& m) { m.Apply(Simple(Command::SetMasterGain, 0, 0)); },
         std::max(start, pause)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Mixer m;
        c.before(m);
        auto first = Render(m, 1000);
        EXPECT_FLOAT_EQ(first.back(), level) << "reaches the full level";
        c.after(m);
        auto second = Render(m, 3000);
        EXPECT_LE(MaxStep(first), c.maxStep);
        EXPECT_LE(MaxStep(second, first.back()), c.maxStep);
    }
    // Without the ramps the same jump would be the whole level in one sample.
    EXPECT_GT(level, 20 * start);
}

// Pause holds the voices where they are: after resume the sample goes on from where it was.
TEST(AudioMixerTest, PauseHoldsAndResumesTheVoices) {
    Sound ramp;
    for (int i = 0; i < 48000; ++i) ramp.samples.push_back(static_cast<float>(i) / 48000.f * 0.5f);
    Mixer m;
    m.Apply(Play(1, &ramp, 1));
    Render(m, 10000);
    m.Apply(Simple(Command::Pause));
    auto paused = Render(m, 20000);
    EXPECT_FLOAT_EQ(paused.back(), 0.f);
    for (size_t i = Mixer::PauseRampFrames + 1; i < paused.size(); ++i) ASSERT_EQ(paused[i], 0.f) << i;
    m.Apply(Simple(Command::Resume));
    auto resumed = Render(m, 2000);
    // About 10 480 frames have played (10 000 + the pause ramp), not 30 000.
    const float expected = (10000.f + Mixer::PauseRampFrames + 2000.f) / 48000.f * 0.5f;
    EXPECT_NEAR(resumed.back(), expected, 0.002f);
    EXPECT_TRUE(m.IsPlaying(1));
}

// With every voice busy a new sound takes the lowest priority, then the oldest voice, which fades
// out instead of stopping dead; a sound that matters less than all playing ones is dropped.
TEST(AudioMixerTest, AFullMixerStealsTheLeastImportantOldestVoice) {
    Sound dc = Constant(0.05f, 48000);
    Mixer m;
    for (uint32_t id = 1; id <= Mixer::Voices; ++id) {
        m.Apply(Play(id, &dc, 1, id == 5 ? 0 : 2, /*loop=*/true));
        Render(m, 10);
    }
    auto full = Render(m, 500);
    ASSERT_EQ(m.LiveVoices(), Mixer::Voices);
    m.Apply(Play(100, &dc, 1, 2, true));
    auto after = Render(m, 1000);
    EXPECT_FALSE(m.IsPlaying(5)) << "lowest priority goes first";
    EXPECT_TRUE(m.IsPlaying(1));
    EXPECT_TRUE(m.IsPlaying(100));
    EXPECT_EQ(m.LiveVoices(), Mixer::Voices);
    EXPECT_LE(MaxStep(after, full.back()), 0.05f / Mixer::StealRampFrames * 1.05f) << "the swap is two ramps, no step";

    m.Apply(Play(101, &dc, 1, 2, true));
    Render(m, 1000);
    EXPECT_FALSE(m.IsPlaying(1)) << "then the oldest of equal priority";
    EXPECT_TRUE(m.IsPlaying(2));

    m.Apply(Play(102, &dc, 1, 1, true));
    Render(m, 100);
    EXPECT_FALSE(m.IsPlaying(102)) << "less important than everything playing";
    EXPECT_EQ(m.LiveVoices(), Mixer::Voices);
}

// Twelve loud voices at once (a sum of 6 at full scale) stay under the ceiling at every sample.
TEST(AudioMixerTest, TheLimiterKeepsEverySumUnderTheCeiling) {
    Synth s(1.0);
    s.Tone({.at = 0, .seconds = 1.0, .from = 220, .to = 880, .gain = 1, .wave = Wave::Square});
    Sound loud = s.Build("loud", 0.5f);
    Mixer m;
    for (uint32_t id = 1; id <= Mixer::Voices; ++id) m.Apply(Play(id, &loud, 1));
    auto out = Render(m, 40000);
    EXPECT_LE(Peak(out), Mixer::LimiterCeiling + 1e-6f);
    EXPECT_GT(Peak(out), 0.7f) << "loud, not squashed to nothing";
    EXPECT_LT(m.LimiterGain(), 0.5f);
    // A quiet sound later passes untouched once the limiter has released.
    Mixer q;
    Sound quiet = Constant(0.2f, 48000);
    q.Apply(Play(1, &quiet, 1));
    auto quietOut = Render(q, 5000);
    EXPECT_FLOAT_EQ(quietOut[4000], 0.2f);
}

// The engine hum: its frequency follows SetPitch with a glide.
TEST(AudioMixerTest, AToneFollowsItsPitchSmoothly) {
    Mixer m;
    Command tone;
    tone.type = Command::Play;
    tone.voice = 7;
    tone.kind = VoiceKind::Tone;
    tone.pitch = 100;
    tone.gain = 0.3f;
    m.Apply(tone);
    Render(m, 4800);
    double low = Engine::Testing::FundamentalHz(Render(m, 4800), SampleRate);
    Command up;
    up.type = Command::SetPitch;
    up.voice = 7;
    up.pitch = 200;
    m.Apply(up);
    auto glide = Render(m, 4800);
    Render(m, 14400);
    double high = Engine::Testing::FundamentalHz(Render(m, 4800), SampleRate);
    EXPECT_NEAR(low, 100, 2);
    EXPECT_NEAR(high, 200, 4);
    EXPECT_LE(MaxStep(glide), 0.05f) << "no jump in the glide";
}

// Built sounds begin and end at zero and hit the asked peak; the same build gives the same samples.
TEST(AudioSynthTest, BuiltSoundsAreQuietAtTheEdgesAndRepeatable) {
    auto build = [] {
        Synth s(0.3);
        s.Tone({.at = 0, .seconds = 0.3, .from = 600, .to = 1200, .gain = 1, .wave = Wave::Saw, .attack = 0});
        s.Noise({.at = 0.05, .seconds = 0.2, .gain = 0.8f, .cutoffFrom = 3000, .cutoffTo = 300, .seed = 9});
        return s.Build("x", 0.6f);
    };
    Sound a = build(), b = build();
    ASSERT_EQ(a.samples.size(), static_cast<size_t>(0.3 * SampleRate));
    EXPECT_EQ(a.samples, b.samples);
    EXPECT_NEAR(Peak(a.samples), 0.6f, 1e-4f);
    EXPECT_EQ(a.samples.front(), 0.f);
    EXPECT_LT(std::abs(a.samples.back()), 0.01f);
}

// The SDL device on the disk driver, by game time: the file holds exactly what was rendered for
// each stretch of game time, with the sound starting where it was played.
TEST(AudioOutputTest, GameTimeOutputOnSdlsDiskDriverLandsFrameExactInTheFile) {
    auto dir = Engine::Testing::MakeScratchDir("gr-audio-test");
    auto file = dir / "out.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    {
        Output out(CreateSdlAudioDevice(), Clocking::GameTime);
        std::string error;
        ASSERT_TRUE(out.Open(&error)) << error;
        EXPECT_EQ(out.DeviceName(), "SDL disk");
        const Sound* beep = out.Add(Constant(0.25f, 4800));
        double t = 0;
        out.AdvanceTo(t); // the start
        for (int frame = 0; frame < 60; ++frame) { // one second at 60 frames a second
            if (frame == 30) out.Play(beep, 1);
            t += 1.0 / 60;
            out.AdvanceTo(t);
        }
        EXPECT_EQ(out.framesRendered(), 48000);
        EXPECT_EQ(out.droppedCommands(), 0u);
        EXPECT_EQ(out.droppedFrames(), 0);
    }
    std::ifstream in(file, std::ios::binary);
    std::vector<float> samples;
    float v;
    while (in.read(reinterpret_cast<char*>(&v), sizeof v)) samples.push_back(v);
    ASSERT_GE(samples.size(), 48000u);
    // Frame 30 renders from 29/60 s... the play comes before AdvanceTo(31/60): it starts at 30/60 s.
    const size_t onset = 24000;
    for (size_t i = 0; i < onset; ++i) ASSERT_EQ(samples[i], 0.f) << "silence before the play, frame " << i;
    EXPECT_GT(samples[onset + 1], 0.f);
    EXPECT_FLOAT_EQ(samples[onset + 1000], 0.25f);
    EXPECT_FLOAT_EQ(samples[onset + 4800 + 10], 0.f);
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");
    std::filesystem::remove_all(dir);
}

// SDL's disk driver writes silence to its file while its device is still paused after the open;
// held up there (as a busy machine holds the opening thread), it writes a lot. The recording still
// starts with the first frame the device pulled and holds every pulled frame and nothing else, a
// pause in between included.
TEST(AudioOutputTest, TheDiskFileStartsAtTheFirstPullHoweverLongTheOpenTook) {
    auto dir = Engine::Testing::MakeScratchDir("gr-audio-test");
    auto file = dir / "out.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1); // a buffer a millisecond: the frame numbers stay exact floats
    const uint64_t stretch = 64 * 1024;   // 32 buffers of 512 frames
    uint64_t heldAt = 0;
    {
        std::atomic<int> frames{0};
        // Some 40 turns of SDL's thread while the device is still paused.
        auto device = CreateSdlAudioDevice(512, [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
        ASSERT_TRUE(device->Open(
            [&](float* out, int n) {
                for (int i = 0; i < n; ++i) out[i] = static_cast<float>(frames.fetch_add(1) + 1);
            },
            nullptr));
        ASSERT_TRUE(WaitFor([&] { return frames.load() >= 20000; }));
        device->Pause(true);
        // The driver goes on writing while the device is held (a pull under way when the hold
        // came may still end).
        const uint64_t sizeAtHold = FileSize(file);
        ASSERT_TRUE(WaitFor([&] { return FileSize(file) >= sizeAtHold + stretch; }));
        heldAt = static_cast<uint64_t>(frames.load());
        const uint64_t sizeHeld = FileSize(file);
        ASSERT_TRUE(WaitFor([&] { return FileSize(file) >= sizeHeld + stretch; }));
        EXPECT_EQ(frames.load(), static_cast<int>(heldAt)) << "no pulls while held";
        device->Pause(false);
        ASSERT_TRUE(WaitFor([&] { return frames.load() >= static_cast<int>(heldAt) + 20000; }));
        device->Close();
        const auto s = Engine::Testing::ReadRawFloats(file);
        ASSERT_GE(s.size(), static_cast<size_t>(frames.load()));
        EXPECT_EQ(s.size() % 512, 0u) << "whole buffers";
        // 1, 2, ... up to the hold, silence while held, then on from where it stopped.
        size_t i = 0;
        for (; i < heldAt; ++i) ASSERT_EQ(s[i], static_cast<float>(i + 1)) << i;
        size_t held = 0;
        for (; i < s.size() && s[i] == 0.f; ++i) ++held;
        EXPECT_GE(held * sizeof(float), stretch) << "the hold is recorded";
        for (float next = static_cast<float>(heldAt + 1); i < s.size(); ++i, ++next) ASSERT_EQ(s[i], next) << i;
        EXPECT_EQ(s.back(), static_cast<float>(frames.load())) << "the last pull ends the file";
    }
    // A recording that cannot be made is a device that does not open, with the reason.
    const auto nowhere = dir / "missing" / "out.raw";
    setenv("SDL_DISKAUDIOFILE", nowhere.c_str(), 1);
    std::string error;
    EXPECT_FALSE(CreateSdlAudioDevice()->Open([](float*, int) {}, &error));
    EXPECT_NE(error.find(nowhere.string()), std::string::npos) << error;
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");
    std::filesystem::remove_all(dir);
}

// Closing the output mid-sound fades it out first, by either clock: the recording ends in silence
// with no step on the way.
TEST(AudioOutputTest, ClosingMidSoundFadesOut) {
    for (Clocking clocking : {Clocking::GameTime, Clocking::Realtime}) {
        SCOPED_TRACE(clocking == Clocking::GameTime ? "game time" : "real time");
        auto dir = Engine::Testing::MakeScratchDir("gr-audio-test");
        auto file = dir / "out.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "0", 1);
        {
            Output out(CreateSdlAudioDevice(), clocking);
            ASSERT_TRUE(out.Open(nullptr));
            out.Play(out.Add(Constant(0.5f, 10 * SampleRate)), 1, 1, /*loop=*/true);
            for (int frame = 0; frame <= 10; ++frame) out.AdvanceTo(frame * 0.02);
        }
        auto samples = Engine::Testing::ReadRawFloats(file);
        ASSERT_FALSE(samples.empty());
        EXPECT_GT(Peak(samples), 0.1f) << "it played";
        EXPECT_EQ(samples.back(), 0.f);
        EXPECT_LE(MaxStep(samples), 0.5f / Mixer::StartRampFrames * 1.01f);
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_DISKAUDIODELAY");
        std::filesystem::remove_all(dir);
    }
}

// A device that falls behind (here: one that never pulls) never holds the game back: what does not
// fit in the ring is dropped and counted.
TEST(AudioOutputTest, ADeviceThatFallsBehindNeverHoldsTheGameBack) {
    struct Stalled final : AudioDevice {
        bool open = false;
        bool Open(Fill, std::string*) override { return open = true; }
        void Close() override { open = false; }
        void Pause(bool) override {}
        bool IsOpen() const override { return open; }
        std::string Name() const override { return "stalled"; }
    };
    Output out(std::make_unique<Stalled>(), Clocking::GameTime);
    ASSERT_TRUE(out.Open(nullptr));
    out.Play(out.Add(Constant(0.5f, 100)), 1);
    for (int frame = 0; frame <= 500; ++frame) out.AdvanceTo(frame * 0.02); // 10 s
    EXPECT_EQ(out.framesRendered(), 10 * SampleRate);
    const int64_t ring = static_cast<int64_t>(Output::RingSeconds * SampleRate);
    EXPECT_GE(out.droppedFrames(), 10 * SampleRate - ring);
    EXPECT_LE(out.droppedFrames(), 10 * SampleRate - ring + 4096);
}

// The null device (headless, --mute) takes every call and plays nothing.
TEST(AudioOutputTest, TheNullDeviceDropsEveryCommand) {
    Output out(std::make_unique<NullAudioDevice>(), Clocking::GameTime);
    ASSERT_TRUE(out.Open(nullptr));
    EXPECT_TRUE(out.IsNull());
    const Sound* s = out.Add(Constant(0.5f, 100));
    EXPECT_EQ(out.Play(s, 1), 0u);
    EXPECT_EQ(out.PlayTone(100, 1), 0u);
    for (int i = 0; i < 2 * Output::QueueCapacity; ++i) out.SetPaused(i % 2);
    out.AdvanceTo(1.0);
    EXPECT_EQ(out.framesRendered(), 0);
    EXPECT_EQ(out.droppedCommands(), 0u);
}
