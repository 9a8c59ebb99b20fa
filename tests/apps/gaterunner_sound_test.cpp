// The game's sound as it comes out of the real binary: SDL's disk audio driver records what the
// device plays while the bot drives a seeded stretch on the offscreen driver at a fixed step (the
// sound is then mixed by game time, so sample n is game time n / 48000 s after the start).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <sstream>

#include "platform/prefs/ProtectedPrefs.h"
#include "support/AudioAnalysis.h"
#include "support/ProcessRun.h"
#include "support/TestWorld.h"

namespace {

using Engine::Testing::FundamentalHz;
using Engine::Testing::PeakOf;
using Engine::Testing::RmsOf;

constexpr int Rate = 48000;

struct Scratch {
    std::filesystem::path dir = Engine::Testing::MakeScratchDir("gr-sound-test");
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

struct Recording {
    int exitCode = -1;
    std::string log;
    std::vector<float> samples;
    bool fileWritten = false;
};

// One seeded run of the bot, `seconds` of game time at 50 frames a second.
Recording Record(const std::filesystem::path& dataDir, double seconds, std::vector<std::string> extra = {}) {
    const auto file = dataDir / "sound.raw";
    std::vector<std::string> args = {"--offscreen", "--size", "270x480", "--fixed-dt", "0.02", "--seconds", std::to_string(seconds),
                                     "--autoplay", "--seed", "7", "--offline", "--debug-log", "--data-dir", dataDir.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    auto run = Engine::Testing::RunProcess(GR_GATERUNNER_BIN, args,
                                           {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", file.string()}, {"SDL_DISKAUDIODELAY", "0"}});
    Recording r;
    r.exitCode = run.exitCode;
    r.log = run.output;
    r.fileWritten = std::filesystem::exists(file);
    if (r.fileWritten) r.samples = Engine::Testing::ReadRawFloats(file);
    return r;
}

// Every match of `pattern` in the log, its groups as numbers.
std::vector<std::vector<double>> Matches(const std::string& log, const std::string& pattern) {
    std::vector<std::vector<double>> out;
    std::regex re(pattern);
    for (auto it = std::sregex_iterator(log.begin(), log.end(), re); it != std::sregex_iterator(); ++it) {
        std::vector<double> groups;
        for (size_t g = 1; g < it->size(); ++g) groups.push_back(std::stod((*it)[g].str()));
        out.push_back(groups);
    }
    return out;
}

// Two passes of a one-pole low-pass (below the game's cue sounds, above the engine's hum).
std::vector<float> LowPass(const std::vector<float>& in, double hz) {
    std::vector<float> out(in.size());
    const float k = static_cast<float>(1 - std::exp(-6.283185307 * hz / Rate));
    float a = 0, b = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        a += (in[i] - a) * k;
        b += (a - b) * k;
        out[i] = b;
    }
    return out;
}

// What is above the hum: two passes of a second-order high-pass (a biquad at `hz`, Q 0.707).
std::vector<float> HighPass(const std::vector<float>& in, double hz) {
    const double w = 6.283185307 * hz / Rate, alpha = std::sin(w) / (2 * 0.7071), c = std::cos(w);
    const double a0 = 1 + alpha, b0 = (1 + c) / 2 / a0, b1 = -(1 + c) / a0, b2 = b0, a1 = -2 * c / a0, a2 = (1 - alpha) / a0;
    std::vector<float> out = in;
    for (int pass = 0; pass < 2; ++pass) {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (float& v : out) {
            const double x = v, y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1, x1 = x, y2 = y1, y1 = y;
            v = static_cast<float>(y);
        }
    }
    return out;
}

size_t At(double seconds, double start) { return static_cast<size_t>(std::llround((seconds - start) * Rate)); }

} // namespace

TEST(GaterunnerSoundTest, ASeededStretchSoundsAsTheGamePlays) {
    Scratch data;
    Recording r = Record(data.dir, 15);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    auto start = Matches(r.log, R"(Sound on SDL disk, by game time from ([0-9.]+) s)");
    ASSERT_EQ(start.size(), 1u) << r.log;
    const double t0 = start[0][0];
    auto engine = Matches(r.log, R"(Engine ([0-9.]+) Hz at speed ([0-9.]+) at ([0-9.]+) s)");
    auto coins = Matches(r.log, R"(Coin picked up at ([0-9.]+) s)");
    ASSERT_GE(engine.size(), 10u) << r.log;
    ASSERT_GE(coins.size(), 5u) << "the bot collects coins in this stretch\n" << r.log;
    ASSERT_GE(r.samples.size(), At(14.5, t0)) << "the whole stretch is recorded";

    // No sample at full scale: everything stays under the mixer's limiter ceiling.
    EXPECT_LE(PeakOf(r.samples.data(), r.samples.size()), 0.8f + 1e-5f);
    EXPECT_GT(PeakOf(r.samples.data(), r.samples.size()), 0.1f) << "and it is not silent";

    // Silence before the start tap, when the engine starts.
    const double started = engine[0][2];
    ASSERT_GT(started - t0, 0.5) << "a stretch of waiting for the tap";
    const size_t quietEnd = At(started, t0);
    EXPECT_EQ(PeakOf(r.samples.data(), quietEnd), 0.f) << "silence for the first " << started - t0 << " s";
    EXPECT_GT(RmsOf(r.samples.data() + quietEnd, At(0.2, 0)), 0.01) << "the hum starts with the drive";

    // The hum's pitch, measured on the recording away from other sounds, is the one the game
    // logged for the vehicle's speed at that moment; and it rises with the speed.
    auto hum = LowPass(r.samples, 300);
    std::vector<std::pair<double, double>> speedAndPitch;
    for (size_t i = 0; i + 1 < engine.size(); ++i) {
        const double hz = engine[i][0], speed = engine[i][1], t = engine[i][2];
        if (std::abs(engine[i + 1][0] - hz) > 0.02 * hz) continue; // steady until the next line
        bool nearCue = false;
        for (auto& c : coins) nearCue |= c[0] > t - 0.4 && c[0] < t + 0.25;
        if (nearCue) continue;
        const size_t from = At(t + 0.1, t0);
        const double measured = FundamentalHz(hum.data() + from, static_cast<size_t>(0.1 * Rate), Rate, 45, 400);
        EXPECT_NEAR(measured, hz, 0.04 * hz) << "at " << t << " s, speed " << speed;
        speedAndPitch.push_back({speed, measured});
    }
    ASSERT_GE(speedAndPitch.size(), 5u);
    auto slowest = *std::min_element(speedAndPitch.begin(), speedAndPitch.end());
    auto fastest = *std::max_element(speedAndPitch.begin(), speedAndPitch.end());
    ASSERT_GT(fastest.first, slowest.first * 1.1) << "the stretch has a range of speeds";
    EXPECT_GT(fastest.second, slowest.second * 1.05);
    // And during the first acceleration, window by window, it only goes up.
    std::vector<double> climb;
    for (double t = started + 0.05; t < started + 0.5; t += 0.05)
        climb.push_back(FundamentalHz(hum.data() + At(t, t0), static_cast<size_t>(0.05 * Rate), Rate, 45, 400));
    for (size_t i = 1; i < climb.size(); ++i) EXPECT_GE(climb[i], climb[i - 1] * 0.99) << "window " << i;
    EXPECT_GT(climb.back(), climb.front() * 1.3) << "from rest towards full speed";

    // A distinct onset at every coin the game logged: above the hum, the 20 ms after the pick-up
    // are much louder than the 20 ms before it.
    auto cues = HighPass(r.samples, 900);
    for (auto& c : coins) {
        const size_t at = At(c[0], t0);
        ASSERT_GT(at, static_cast<size_t>(0.03 * Rate));
        const double before = RmsOf(cues.data() + at - static_cast<size_t>(0.025 * Rate), static_cast<size_t>(0.02 * Rate));
        const double after = RmsOf(cues.data() + at, static_cast<size_t>(0.02 * Rate));
        EXPECT_GT(after, 0.03) << "coin at " << c[0] << " s";
        EXPECT_GT(after, 3 * before) << "coin at " << c[0] << " s";
        // Nothing started earlier: the 5 ms before the pick-up are as quiet as before.
        const double lead = RmsOf(cues.data() + at - static_cast<size_t>(0.005 * Rate), static_cast<size_t>(0.005 * Rate));
        EXPECT_LT(lead, 1.5 * before + 0.005) << "coin at " << c[0] << " s";
    }
}

// The player's "Sound" switch off, or --mute: the same stretch is silent; --headless opens no device.
TEST(GaterunnerSoundTest, TheSoundSwitchOffOrMuteIsSilence) {
    {
        Scratch data;
        {
            Engine::Testing::TestWorld w;
            ASSERT_TRUE(Engine::ProtectedPrefs::Open(data.dir));
            Engine::ProtectedPrefs::SetBool("Sound", false);
        }
        Recording r = Record(data.dir, 9.5); // the first coins at about 9.1 s
        ASSERT_EQ(r.exitCode, 0) << r.log;
        ASSERT_TRUE(r.fileWritten) << "the device is open: the switch may come on during the run";
        ASSERT_GE(r.samples.size(), At(9, 0));
        ASSERT_FALSE(Matches(r.log, R"(Coin picked up at ([0-9.]+) s)").empty()) << "coins were picked up";
        ASSERT_NE(r.log.find("Engine "), std::string::npos) << "and the engine ran";
        EXPECT_EQ(PeakOf(r.samples.data(), r.samples.size()), 0.f);
    }
    {
        Scratch data;
        Recording r = Record(data.dir, 9.5, {"--mute"});
        ASSERT_EQ(r.exitCode, 0) << r.log;
        EXPECT_FALSE(r.fileWritten) << "--mute opens no audio device";
        EXPECT_NE(r.log.find("Sound on null"), std::string::npos) << r.log;
        EXPECT_FALSE(Matches(r.log, R"(Coin picked up at ([0-9.]+) s)").empty());
    }
    {
        Scratch data;
        auto file = data.dir / "sound.raw";
        auto run = Engine::Testing::RunProcess(GR_GATERUNNER_BIN,
                                               {"--headless", "--fixed-dt", "0.02", "--seconds", "1", "--autoplay", "--offline",
                                                "--debug-log", "--data-dir", data.dir.string()},
                                               {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", file.string()}});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_FALSE(std::filesystem::exists(file)) << "--headless opens no audio device";
        EXPECT_NE(run.output.find("Sound on null"), std::string::npos) << run.output;
    }
}

// Mixed by game time, the sound of a seeded run is the same, sample for sample, every time.
TEST(GaterunnerSoundTest, TheSameSeedGivesTheSameSamples) {
    Scratch first, second;
    Recording a = Record(first.dir, 10.5), b = Record(second.dir, 10.5);
    ASSERT_EQ(a.exitCode, 0) << a.log;
    ASSERT_EQ(b.exitCode, 0) << b.log;
    ASSERT_FALSE(Matches(a.log, R"(Coin picked up at ([0-9.]+) s)").empty()) << "a stretch with coins";
    // The first ten seconds: what follows the last frame is the close's fade, which waits on the
    // device's thread and so may end a few frames earlier or later on a busy machine.
    const size_t n = At(10, 0);
    ASSERT_GE(a.samples.size(), n);
    ASSERT_GE(b.samples.size(), n);
    EXPECT_EQ(Matches(a.log, R"(Sound on SDL disk, by game time from ([0-9.]+) s)"),
              Matches(b.log, R"(Sound on SDL disk, by game time from ([0-9.]+) s)"));
    auto diff = std::mismatch(a.samples.begin(), a.samples.begin() + static_cast<std::ptrdiff_t>(n), b.samples.begin());
    EXPECT_EQ(diff.first, a.samples.begin() + static_cast<std::ptrdiff_t>(n))
        << "first different sample: " << (diff.first - a.samples.begin());
}

// A lost level: the hum ends when the level does, and stays off through the end panel.
TEST(GaterunnerSoundTest, TheHumEndsWithALostLevel) {
    Scratch data;
    {
        Engine::Testing::TestWorld w;
        ASSERT_TRUE(Engine::ProtectedPrefs::Open(data.dir));
        Engine::ProtectedPrefs::SetInt("PlayerLevel", 7); // a wall of obstacles no driver who never steers passes
    }
    // Lost at about 10 s; the next try starts at about 17 s.
    Recording r = Record(data.dir, 18, {"--autoplay-skill", "0", "--size", "90x160"});
    ASSERT_EQ(r.exitCode, 0) << r.log;
    const double t0 = Matches(r.log, R"(by game time from ([0-9.]+) s)").at(0).at(0);
    auto lost = r.log.find("Level 7 lost");
    ASSERT_NE(lost, std::string::npos) << "a driver who never steers loses level 7\n" << r.log;
    auto off = Matches(r.log.substr(0, lost), R"(Engine off at ([0-9.]+) s)");
    auto hum = Matches(r.log.substr(0, lost), R"(Engine ([0-9.]+) Hz at speed ([0-9.]+) at ([0-9.]+) s)");
    ASSERT_FALSE(off.empty()) << r.log;
    ASSERT_FALSE(hum.empty());
    const double end = off.back()[0];
    auto next = Matches(r.log.substr(lost), R"(Engine ([0-9.]+) Hz at speed ([0-9.]+) at ([0-9.]+) s)");
    ASSERT_FALSE(next.empty()) << "the next try starts within the run\n" << r.log;
    const double until = next.front()[2];
    ASSERT_GT(until - end, 1.0) << "the end panel comes between";
    auto low = LowPass(r.samples, 300);
    ASSERT_GE(low.size(), At(until, t0));
    EXPECT_GT(RmsOf(low.data() + At(end - 0.3, t0), static_cast<size_t>(0.2 * Rate)), 0.01) << "the hum before";
    // From when the hit that lost the level has died away (its thud is low too).
    const size_t from = At(end + 0.5, t0), to = At(until - 0.02, t0);
    EXPECT_LT(RmsOf(low.data() + from, to - from), 0.002) << "no hum from " << end << " s to " << until << " s";
}
