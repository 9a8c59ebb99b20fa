// The game's sound controller in-process, on SDL's disk driver by game time: the cues it plays for
// the game's events, the coin run's pitch, and the pause with focus and app state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "game/track/FinishLineController.h"
#include "game/track/TrackObjects.h"
#include "game/worlds/DualPortalController.h"
#include "platform/audio/Output.h"
#include "platform/core/Runtime.h"
#include "platform/time/Time.h"
#include "platform/ui/Button.h"
#include "screens/gameover/GameOverPanel.h"
#include "screens/rewards/MovingCoinAnimator.h"
#include "screens/sound/SoundController.h"
#include "support/AudioAnalysis.h"
#include "support/TestWorld.h"

using Game::Scripts::Controllers::SoundController;
namespace Track = CpiTemplate::Game::Scripts;

namespace {

constexpr int Rate = Engine::Audio::SampleRate;

struct DiskSound {
    std::filesystem::path file;
    std::unique_ptr<SoundController> sound;
    explicit DiskSound(const std::filesystem::path& dir) : file(dir / "sound.raw") {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "0", 1);
        auto out = std::make_unique<Engine::Audio::Output>(Engine::Audio::CreateSdlAudioDevice(), Engine::Audio::Clocking::GameTime);
        std::string error;
        EXPECT_TRUE(out->Open(&error)) << error;
        sound = std::make_unique<SoundController>(std::move(out));
    }
    // Closes the device and reads what it played.
    std::vector<float> Finish() {
        sound.reset();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_DISKAUDIODELAY");
        return Engine::Testing::ReadRawFloats(file);
    }
};

double RmsAround(const std::vector<float>& s, double from, double seconds) {
    size_t at = static_cast<size_t>(from * Rate);
    if (at >= s.size()) return -1;
    return Engine::Testing::RmsOf(s.data() + at, std::min(static_cast<size_t>(seconds * Rate), s.size() - at));
}

} // namespace

// Coins close together climb a whole tone each up to the top of the run; a gap starts again at the
// first pitch. Each coin's first note is heard at its pitch at the frame it was picked up.
TEST(SoundControllerTest, ACoinRunClimbsAndAGapStartsItAgain) {
    Engine::Testing::TestWorld w(0.02);
    DiskSound disk(w.dataDir());
    struct Pick {
        double at;
        int step;
    };
    // 0.3 s apart: a run; then 1.5 s of quiet; then two more.
    std::vector<Pick> picks;
    for (int i = 0; i < 10; ++i) picks.push_back({1.0 + 0.3 * i, std::min(i, SoundController::CoinRunSteps)});
    picks.push_back({5.2, 0});
    picks.push_back({5.4, 1});
    for (auto& p : picks) {
        w.RunUntil([&] { return Engine::Time::unscaledTimeAsDouble() >= p.at - 1e-9; });
        Track::MoneyController::PickedUp.Raise();
        EXPECT_EQ(disk.sound->coinStep(), p.step) << "coin at " << p.at;
    }
    w.RunFor(0.5);
    auto s = disk.Finish();
    ASSERT_GE(s.size(), static_cast<size_t>(5.8 * Rate));
    EXPECT_EQ(Engine::Testing::PeakOf(s.data(), static_cast<size_t>(0.99 * Rate)), 0.f) << "quiet before the first coin";
    for (auto& p : picks) {
        // The first note (988 Hz at the first pitch) alone, before the second one joins.
        const double hz = Engine::Testing::FundamentalHz(s.data() + static_cast<size_t>((p.at + 0.002) * Rate),
                                                         static_cast<size_t>(0.016 * Rate), Rate, 200, 3000);
        EXPECT_NEAR(hz, 988 * SoundController::CoinPitch(p.step), 15) << "coin at " << p.at;
        EXPECT_LT(RmsAround(s, p.at - 0.02, 0.02), 0.2 * RmsAround(s, p.at, 0.02)) << "an onset at " << p.at;
    }
}

// The game's events each start a sound at the frame they happen.
TEST(SoundControllerTest, EveryCueOfTheGameSounds) {
    Engine::Testing::TestWorld w(0.02);
    DiskSound disk(w.dataDir());
    auto* button = w.Create("Button")->AddComponent<Engine::Button>();
    struct Cue {
        const char* what;
        std::function<void()> raise;
    };
    std::vector<Cue> cues = {
        {"coin", [] { Track::MoneyController::PickedUp.Raise(); }},
        {"speed pad", [] { Track::SpeedBoostIndicatorController::Hit.Raise(0.2f); }},
        {"slowing pad", [] { Track::SpeedBoostIndicatorController::Hit.Raise(-0.1f); }},
        {"obstacle", [] { Track::ObstacleController::Hit.Raise(Track::ObstacleType::Bird); }},
        {"gate", [] { Track::DualPortalController::PassTroughPortal.Raise(); }},
        {"parade", [] { Track::FinishLineController::ParadeStep.Raise(1); }},
        {"reward count", [] { Game::Scripts::Views::GameOverPanel::RewardCounted.Raise(42); }},
        {"coin landing", [] { Game::Scripts::Views::MovingCoinAnimator::CoinLanded.Raise(); }},
        {"button tap", [button] { button->Press(); }},
    };
    w.RunFor(0.5);
    std::vector<double> at;
    for (auto& c : cues) {
        at.push_back(Engine::Time::unscaledTimeAsDouble());
        c.raise();
        w.RunFor(1.0);
    }
    auto s = disk.Finish();
    for (size_t i = 0; i < cues.size(); ++i) {
        SCOPED_TRACE(cues[i].what);
        EXPECT_EQ(RmsAround(s, at[i] - 0.2, 0.2), 0) << "quiet before";
        EXPECT_GT(RmsAround(s, at[i], 0.03), 0.005) << "sounds at once";
        EXPECT_LT(RmsAround(s, at[i] + 0.8, 0.2), 1e-6) << "and is over within the second";
    }
}

// Losing focus or pausing the app ramps the sound out and holds it; coming back goes on with it.
TEST(SoundControllerTest, FocusLossAndPausePauseTheSound) {
    Engine::Testing::TestWorld w(0.02);
    DiskSound disk(w.dataDir());
    auto& rt = w.runtime();
    w.RunFor(0.2);
    Track::DualPortalController::PassTroughPortal.Raise(); // 0.7 s long
    w.RunFor(0.2);
    rt.SendFocus(false);
    EXPECT_TRUE(disk.sound->paused());
    w.RunFor(1.0);
    rt.SendFocus(true);
    EXPECT_FALSE(disk.sound->paused());
    w.RunFor(0.2);
    rt.SendPause(true);
    EXPECT_TRUE(disk.sound->paused());
    w.RunFor(1.0);
    rt.SendPause(false);
    w.RunFor(1.0);
    auto s = disk.Finish();
    // Paused from 0.4 s to 1.4 s (after a 10 ms ramp) and from 1.6 s to 2.6 s.
    EXPECT_GT(RmsAround(s, 0.35, 0.05), 0.01);
    EXPECT_EQ(RmsAround(s, 0.42, 0.95), 0);
    EXPECT_GT(RmsAround(s, 1.4, 0.1), 0.01) << "goes on after focus comes back";
    EXPECT_EQ(RmsAround(s, 1.62, 0.95), 0);
    EXPECT_GT(RmsAround(s, 2.6, 0.05), 0.001) << "and after the app resumes";
    // Where each pause began, the level falls over the ramp, no step.
    for (double t : {0.4, 1.6}) {
        size_t i = static_cast<size_t>(t * Rate);
        float step = 0;
        for (size_t k = i - 100; k < i + 1000; ++k) step = std::max(step, std::abs(s[k + 1] - s[k]));
        EXPECT_LT(step, 0.05f) << t;
    }
}
