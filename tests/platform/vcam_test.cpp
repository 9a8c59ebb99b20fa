#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "platform/render/Camera.h"
#include "platform/vcam/VirtualCamera.h"
#include "support/TestWorld.h"

using namespace Engine;
using Engine::Testing::TestWorld;

TEST(VirtualCameras, BrainFollowsLiveCameraAndBlendsOnSwitch) {
    TestWorld w(0.1);
    auto* camGo = CreateGameObject("Main");
    camGo->SetTag("MainCamera");
    auto* cam = camGo->AddComponent<Camera>();
    auto* brain = camGo->AddComponent<CameraBrain>();
    brain->SetBlendTime(0.5f);

    auto* car = CreateGameObject("Car");
    car->transform()->SetPosition({10, 0, 0});
    car->transform()->SetEulerAngles({0, 90, 0}); // facing +X
    auto* a = CreateGameObject("VcamA")->AddComponent<VirtualCamera>();
    a->SetFollow(car->transform());
    a->SetFollowOffset({0, 2, -5});
    auto* b = CreateGameObject("VcamB")->AddComponent<VirtualCamera>();
    b->transform()->SetPosition({0, 50, 0});
    b->SetFieldOfView(40);
    b->SetEnabled(false);

    w.Step();
    // Offset in the car's space: 5 behind a car facing +X is x = 5.
    EXPECT_NEAR(glm::length(cam->transform()->position() - Vector3(5, 2, 0)), 0, 1e-4);
    car->transform()->SetPosition({20, 0, 0});
    w.Step();
    EXPECT_NEAR(cam->transform()->position().x, 15, 1e-4);

    // Enabling B and disabling A switches with a blend.
    b->SetEnabled(true);
    a->SetEnabled(false);
    w.Step();
    EXPECT_EQ(brain->activeVirtualCamera(), b);
    EXPECT_TRUE(brain->isBlending());
    float y = cam->transform()->position().y;
    EXPECT_GT(y, 2.f);
    EXPECT_LT(y, 50.f);
    w.Step(5);
    EXPECT_FALSE(brain->isBlending());
    EXPECT_NEAR(cam->transform()->position().y, 50, 1e-3);
    EXPECT_NEAR(cam->fieldOfView(), 40, 1e-3);

    // With no live camera the camera stays where it is.
    b->SetEnabled(false);
    w.Step();
    EXPECT_NEAR(cam->transform()->position().y, 50, 1e-3);

    // A camera that cuts in is taken at once, with no blend.
    a->SetCutIn(true);
    a->SetEnabled(true);
    w.Step();
    EXPECT_EQ(brain->activeVirtualCamera(), a);
    EXPECT_FALSE(brain->isBlending());
    EXPECT_NEAR(glm::length(cam->transform()->position() - Vector3(15, 2, 0)), 0, 1e-4);
}
