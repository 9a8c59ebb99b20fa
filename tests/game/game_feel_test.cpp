// The game's feel: the "Vibration" switch decides whether a test controller's motors hear the
// game's hits, gate switches and wins; the small motions show only at the quality levels of
// capable devices and change nothing the game decides.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GameplayRig.h"
#include "SdlTestDevices.h"
#include "game/autoplay/AutoplayBot.h"
#include "game/feel/Haptics.h"
#include "game/feel/Motions.h"
#include "game/track/TrackObjects.h"
#include "platform/app/Random.h"
#include "platform/render/Effects.h"

using namespace GameplayTest;
using GameplayTest::Devices::TestController;
using GameplayTest::Devices::TestWindow;
using ::Game::Scripts::Controllers::LevelBehaviour;
using ::Game::Scripts::Models::PlayerData;

TEST(Haptics, TheVibrationSwitchDecidesWhatTheControllerFeels) {
    REQUIRE_WINDOW(win);
    struct Moment {
        const char* name;
        std::function<void()> raise;
        HapticPulse pulse;
        bool rumbles;
    };
    const std::vector<Moment> moments = {
        {"obstacle hit", [] { ObstacleController::Hit.Raise(ObstacleType::Bird); }, Haptics::Hit, true},
        {"gate switch", [] { DualPortalController::PassTroughPortal.Raise(); }, Haptics::GateSwitch, true},
        {"win", [] { LevelBehaviour::Completed.Raise(true); }, Haptics::Win, true},
        {"loss", [] { LevelBehaviour::Completed.Raise(false); }, Haptics::Win, false},
    };
    auto motor = [](float v) { return static_cast<Uint16>(v * 65535.f + 0.5f); };
    for (const auto& m : moments)
        for (bool vibration : {true, false})
            for (bool present : {true, false}) {
                SCOPED_TRACE(std::string(m.name) + (vibration ? ", switch on" : ", switch off") +
                             (present ? ", controller present" : ", no controller"));
                Testing::TestWorld w(0.02);
                win->Attach(w.runtime());
                ProtectedPrefs::Open(w.dataDir());
                Plugins::KelStats::PlayerStats::Initialize(PlayerData::Stats());
                PlayerData::SetVibration(vibration);
                GameFeel::Install();
                std::unique_ptr<TestController> pad;
                if (present) pad = std::make_unique<TestController>();
                w.Step(2);
                ASSERT_EQ(Input::gamepadCount(), present ? 1 : 0);
                const double at = Time::unscaledTimeAsDouble();
                m.raise();
                w.RunFor(1.0);
                if (!present) continue; // nothing to feel, and nothing fails
                if (!(m.rumbles && vibration)) {
                    EXPECT_TRUE(pad->calls.empty());
                    continue;
                }
                ASSERT_EQ(pad->calls.size(), 2u);
                EXPECT_EQ(pad->calls[0].low, motor(m.pulse.lowFrequency));
                EXPECT_EQ(pad->calls[0].high, motor(m.pulse.highFrequency));
                EXPECT_DOUBLE_EQ(pad->calls[0].at, at);
                // Stopped on the engine's clock, at the first frame after the pulse's length.
                EXPECT_EQ(pad->calls[1].low, 0);
                EXPECT_EQ(pad->calls[1].high, 0);
                EXPECT_GE(pad->calls[1].at - at, m.pulse.seconds - 1e-6);
                EXPECT_LT(pad->calls[1].at - at, m.pulse.seconds + w.frameDt() + 1e-6);
                // Short and light.
                EXPECT_LE(m.pulse.seconds, 0.3f);
                EXPECT_LE(std::max(m.pulse.lowFrequency, m.pulse.highFrequency), 0.5f);
            }
}

namespace {

LevelData FeelLevel() {
    LevelData d = StraightLevel(220, {60, 120, 170});
    for (auto& w : d.worlds) w.speed = 16;
    d.boostDecay = 0.6f;
    for (float x : {-0.6f, 0.f, 0.6f}) d.obstacles.push_back(LevelItem{90, x, static_cast<int>(ObstacleType::TrafficCone)});
    for (float z = 30; z <= 50; z += 4) d.coins.push_back(LevelItem{z, 1.8f, 0});
    for (float z = 86; z <= 94; z += 2) d.coins.push_back(LevelItem{z, 1.8f, 0});
    d.pads.push_back(LevelItem{145, -1.2f, static_cast<int>(SpeedBoostCoefficient::PosTwenty)});
    return d;
}

// What a seeded bot's run looked like, and what of the feel showed.
struct BotRun {
    struct Frame {
        float distance, targetX, x, boost;
        int coins;
        Worlds active;
        bool operator==(const Frame&) const = default;
    };
    std::vector<Frame> frames;
    std::vector<Worlds> passed;
    int won = 0, lost = 0;
    // The feel.
    bool cameraShook = false, coinsSpun = false, coinsSparkled = false;
    int gateBursts = 0, rumbles = 0;
};

BotRun Play(int quality, float skill, bool withController) {
    Random::InitState(5);
    Rig rig(FeelLevel(), 0.04);
    MotionSettings::SetQualityLevel(quality);
    rig.world.Step(); // the rig's first frame ran at the default quality
    std::unique_ptr<TestController> pad;
    if (withController) {
        std::string why;
        if (Window* win = TestWindow(&why)) {
            win->Attach(rig.world.runtime());
            pad = std::make_unique<TestController>();
        }
    }
    BotRun r;
    LevelBehaviour::Completed.Subscribe([&](bool ok) { ok ? ++r.won : ++r.lost; });
    const int before = PlayerData::CurrencyAmount();
    CpiTemplate::Game::Scripts::AutoplayBot::Install()->SetSkill(skill);
    Camera* cam = Camera::main();
    rig.world.RunUntil([&] {
        auto* p = rig.Active()->GetMultiPlayerController();
        r.frames.push_back({p->SplineController()->distance, p->TargetX(), p->CurrentPlayerXPos(), p->BoostPer(),
                            PlayerData::CurrencyAmount() - before, rig.Active()->Name});
        if (auto* shake = cam->GetComponent<CameraShake>()) r.cameraShook |= shake->Offset() != Vector3(0, 0, 0);
        for (auto* spin : rig.multi->GetComponentsInChildren<CoinSpin>()) {
            r.coinsSpun |= spin->Spinning();
            r.coinsSparkled |= spin->Sparkle() && spin->Sparkle()->particleCount() > 0;
        }
        return r.won + r.lost > 0;
    }, 120);
    r.passed = rig.multi->PassedWorlds();
    r.gateBursts = GameFeel::Install()->GateBursts();
    if (pad)
        r.rumbles = static_cast<int>(std::count_if(pad->calls.begin(), pad->calls.end(),
                                                   [](const TestController::Call& c) { return c.low || c.high; }));
    return r;
}

} // namespace

TEST(Motions, AreOffAtTheQualityLevelsLiveTuningPicksForSlowDevicesAndOnAtTheOthers) {
    std::string why;
    if (!TestWindow(&why)) GTEST_SKIP() << "no offscreen window available: " << why;
    // A bot that never steers: it drives into the middle cone, through three gates, past coins.
    for (int quality : {1, 4, 8, 9, 10}) {
        SCOPED_TRACE("quality " + std::to_string(quality));
        const bool on = quality >= 9;
        BotRun r = Play(quality, 0, true);
        ASSERT_EQ(r.passed.size(), 4u) << "three gates passed";
        EXPECT_EQ(r.cameraShook, on) << "the camera shakes on the cone";
        EXPECT_EQ(r.coinsSpun, on);
        EXPECT_EQ(r.coinsSparkled, on);
        EXPECT_EQ(r.gateBursts, on ? 3 : 0) << "a burst at each gate that switched the world";
        // The controller's pulses do not depend on the quality: the cone, three gates, the end.
        EXPECT_EQ(r.rumbles, 1 + 3 + r.won);
    }
}

TEST(Motions, ChangeNothingTheGameDecides) {
    // The same seeded bots with every motion on and with every motion off: frame for frame the
    // same cars, coins, boost, worlds and result.
    for (float skill : {0.f, 0.5f, 1.f}) {
        SCOPED_TRACE("skill " + std::to_string(skill));
        BotRun on = Play(10, skill, false);
        BotRun off = Play(1, skill, false);
        ASSERT_FALSE(on.frames.empty());
        EXPECT_EQ(on.frames.size(), off.frames.size());
        EXPECT_TRUE(on.frames == off.frames);
        EXPECT_EQ(on.passed, off.passed);
        EXPECT_EQ(on.won, off.won);
        EXPECT_EQ(on.lost, off.lost);
        EXPECT_TRUE(on.coinsSpun && !off.coinsSpun) << "the two runs did differ in their motions";
    }
}

TEST(Motions, TheCameraShakeIsTakenOutBeforeTheRigPlacesTheCameraAgain) {
    Testing::TestWorld w(0.02);
    auto* camGo = w.Create("Main Camera");
    camGo->SetTag("MainCamera");
    camGo->AddComponent<Camera>();
    auto* shake = camGo->AddComponent<CameraShake>();
    w.Step();
    const Vector3 rest(1, 2, 3);
    camGo->transform()->SetPosition(rest);
    shake->Shake(CameraShake::HitAmplitude, CameraShake::HitSeconds);
    std::vector<Vector3> seen;
    for (int i = 0; i < 20; ++i) {
        w.Step();
        // After the frame: the shaken pose is what was drawn; the next frame starts from the rest.
        seen.push_back(camGo->transform()->position() - rest);
        EXPECT_LE(glm::length(seen.back()), CameraShake::HitAmplitude + 1e-5f);
    }
    EXPECT_GT(glm::length(seen[1]), 0.01f);
    EXPECT_EQ(seen.back(), Vector3(0, 0, 0)) << "over after its " << CameraShake::HitSeconds << " s";
    EXPECT_FALSE(shake->Shaking());
    EXPECT_EQ(camGo->transform()->position(), rest) << "never drifts";
    // Off at a slow device's quality: no shake at all.
    MotionSettings::SetQualityLevel(6);
    shake->Shake(CameraShake::HitAmplitude, CameraShake::HitSeconds);
    w.Step(3);
    EXPECT_FALSE(shake->Shaking());
    EXPECT_EQ(camGo->transform()->position(), rest);
}
