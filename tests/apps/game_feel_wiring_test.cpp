// The game as the app assembles it: the small motions follow every quality setting live tuning
// applies (the composition root forwards them), from the capable default to a slow device's level.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "GameApp.h"
#include "GameScene.h"
#include "Options.h"
#include "game/feel/Motions.h"
#include "gm/ZalGm.h"
#include "gm/ZalGmLiveTune.h"
#include "platform/core/Debug.h"
#include "support/TestWorld.h"

using CpiTemplate::Game::Scripts::MotionSettings;

TEST(GameFeelWiring, MotionsFollowTheQualityLiveTuningApplies) {
    Engine::Debug::SetStderrEnabled(false);
    const auto dir = Engine::Testing::MakeScratchDir("gr-feel-wiring");
    {
        auto parsed = GateRunner::ParseOptions(std::vector<std::string>{
            "gaterunner", "--headless", "--offline", "--fixed-dt", "0.02", "--frames", "5", "--data-dir", dir.string()});
        ASSERT_EQ(parsed.exitCode, -1) << parsed.message;
        GateRunner::GameApp app(parsed.options);
        GateRunner::AddRunSteps(app);
        std::string error;
        ASSERT_TRUE(app.Start(&error)) << error;
        EXPECT_EQ(MotionSettings::QualityLevel(), 10) << "until live tuning applies one";
        EXPECT_TRUE(MotionSettings::Enabled());
        ASSERT_TRUE(ZaltroGM::ZalGm::LiveTune);
        for (int q : {6, 8, 9, 3, 10}) {
            ZaltroGM::ZalGm::LiveTune->QualitySettingsApplied.Raise(q);
            EXPECT_EQ(MotionSettings::QualityLevel(), q);
            EXPECT_EQ(MotionSettings::Enabled(), q >= 9) << "quality " << q;
        }
        EXPECT_EQ(app.Run(), 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
