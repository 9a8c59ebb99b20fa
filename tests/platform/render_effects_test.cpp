/*
 * Drives particle systems and trails through simulated time and checks how many particles or
 * points are alive, then draws a text label and looks for its pixels. The first two tests need no
 * GL: TestWorld's argument fixes the step at 0.1 seconds, so each expected count follows from the
 * number of steps and the lifetimes set beforehand. Changing that step changes the counts.
 */
#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "platform/render/Camera.h"
#include "platform/render/Effects.h"
#include "platform/render/RenderPipeline.h"
#include "support/GlTestContext.h"
#include "support/TestWorld.h"

using namespace Engine;
using Engine::Testing::TestWorld;

TEST(Particles, BurstLoopStopAndClear) {
    TestWorld w(0.1);
    auto* ps = CreateGameObject("Confetti")->AddComponent<ParticleSystem>();
    ps->main.playOnAwake = false;
    ps->main.startLifetime = 0.45f;
    ps->main.duration = 1;
    ps->rateOverTime = 0;
    // One burst of 30 at time 0 and no steady rate, so the count can only be 30 or 0.
    ps->bursts = {{0.f, 30}};
    w.Step();
    EXPECT_EQ(ps->particleCount(), 0) << "not playing";
    ps->Play();
    w.Step();
    EXPECT_EQ(ps->particleCount(), 30);
    EXPECT_TRUE(ps->IsAlive());
    // Five more steps bring the particles to about 0.5 seconds, past their lifetime of 0.45. The
    // six after that bring the system to about 1.2 seconds, past its duration of 1.
    w.Step(5);
    EXPECT_EQ(ps->particleCount(), 0) << "lifetime over";
    w.Step(6);
    EXPECT_FALSE(ps->isPlaying()) << "a one-shot ends after its duration";

    ps->main.loop = true;
    ps->rateOverTime = 20;
    // Without bursts the count comes from the rate alone: 20 per second living 0.45 seconds
    // settles at about 9, hence the check for more than 5.
    ps->bursts.clear();
    ps->Play();
    w.Step(10);
    EXPECT_TRUE(ps->isPlaying());
    EXPECT_GT(ps->particleCount(), 5);
    // A plain Stop ends emission but lets living particles run out, so the count may only fall.
    // Stop(true) further down removes them at once.
    ps->Stop();
    int left = ps->particleCount();
    w.Step();
    EXPECT_LE(ps->particleCount(), left) << "no new particles after Stop";
    ps->Play();
    w.Step(3);
    ps->Stop(true);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_FALSE(ps->IsAlive());
}

TEST(Trails, PointsFollowTheObjectAndFade) {
    TestWorld w(0.1);
    auto* go = CreateGameObject("Car");
    auto* trail = go->AddComponent<TrailRenderer>();
    trail->SetTime(0.5f);
    for (int i = 0; i < 4; ++i) {
        go->transform()->SetPosition({0, 0, static_cast<float>(i)});
        w.Step();
    }
    // Four steps take 0.4 seconds, less than the trail time of 0.5, so no point has expired yet.
    EXPECT_EQ(trail->positionCount(), 4);
    trail->SetEmitting(false);
    // Eight steps, 0.8 seconds, outlast even the newest point once emission is off.
    w.Step(8);
    EXPECT_EQ(trail->positionCount(), 0);
}

TEST(TextLabels, DrawInTheWorld) {
    GR_REQUIRE_GL();
    TestWorld w;
    auto* camGo = CreateGameObject("Cam");
    camGo->SetTag("MainCamera");
    auto* cam = camGo->AddComponent<Camera>();
    cam->SetClearFlags(CameraClearFlags::SolidColor);
    cam->SetBackgroundColor(Color::Black());
    auto* label = CreateGameObject("Label")->AddComponent<TextMesh>();
    label->transform()->SetPosition({0, 0, 5});
    label->SetText("Monster");
    label->SetCharacterSize(0.8f);
    label->SetColor(Color::Green());
    w.Step();
    std::vector<uint8_t> px;
    int W = Screen::width(), H = Screen::height();
    ASSERT_TRUE(Graphics::device().ReadPixels(nullptr, 0, 0, W, H, px));
    // The bounds start crossed over, at W and 0, and close in on the green pixels. Untouched they
    // would also average to W / 2, so it is the count that catches an empty picture.
    int green = 0, minX = W, maxX = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (px[(static_cast<size_t>(y) * W + x) * 4 + 1] > 128) { ++green; minX = std::min(minX, x); maxX = std::max(maxX, x); }
    EXPECT_GT(green, 100);
    EXPECT_NEAR((minX + maxX) * 0.5, W * 0.5, 20) << "centred on its origin";
}
