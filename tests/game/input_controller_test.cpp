/*
 * Sends presses, drags and releases to the input controller and checks which events come out, in
 * which order and with which positions. A rig subscribes to the controller's static events, logs
 * them by name and keeps some of their values. Input arrives in two ways: through a scripted
 * pointer, whose moves take effect when the world is stepped, or through direct handler calls with
 * hand-made pointer data. The world has to exist before the rig, and one step runs after the rig
 * is built and before the first input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/input/InputController.h"
#include "platform/input/Input.h"
#include "platform/input/Screen.h"
#include "platform/render/Camera.h"
#include "support/InputSurface.h"
#include "support/TestWorld.h"

using namespace Engine;
using Engine::Testing::TestWorld;
using Game::Scripts::Controllers::InputController;
using Game::Scripts::Controllers::InputType;

namespace {
// The input surface the game uses; every event the controller raises is logged by name.
struct InputRig {
    // Declared first, because input and catcher are initialized from it.
    Engine::Testing::InputSurface surface;
    InputController* input = surface.input;
    Image* catcher = surface.catcher;
    std::vector<std::string> log;
    std::vector<Vector3> scaled, scaledDelta, begins, worldDirs;

    explicit InputRig(InputType type) : surface(type) {
        InputController::Pressed.Subscribe([this](bool p) { log.push_back(p ? "Pressed(true)" : "Pressed(false)"); });
        InputController::PointerDown.Subscribe([this](Vector2) { log.push_back("PointerDown"); });
        InputController::PointerUp.Subscribe([this] { log.push_back("PointerUp"); });
        InputController::DragBegin.Subscribe([this](Vector3 p) { log.push_back("DragBegin"); begins.push_back(p); });
        InputController::Dragging.Subscribe([this](Vector2, Vector2) { log.push_back("Dragging"); });
        InputController::ScaledDragging.Subscribe([this](Vector3 p, Vector3 d) {
            log.push_back("ScaledDragging");
            scaled.push_back(p);
            scaledDelta.push_back(d);
        });
        InputController::DragInProgress.Subscribe([this](Vector3 w, Vector3) { log.push_back("DragInProgress"); worldDirs.push_back(w); });
        InputController::DragEnd.Subscribe([this](PointerEventData) { log.push_back("DragEnd"); });
    }
    int Count(const std::string& name) const { return static_cast<int>(std::count(log.begin(), log.end(), name)); }
};

PointerEventData Ptr(Vector2 pos, Vector2 press, Vector2 delta = {0, 0}) {
    PointerEventData e;
    e.position = pos;
    e.pressPosition = press;
    e.delta = delta;
    return e;
}
} // namespace

TEST(InputController, TapRaisesPressAndReleaseInOrderWithoutDragEvents) {
    TestWorld w;
    InputRig rig(InputType::ScaledScreenSpace);
    w.Step();
    ScriptedPointer p;
    p.PressAt({200, 300});
    w.Step();
    EXPECT_TRUE(InputController::IsPressed());
    p.Release();
    // The extra frames give a late drag event the chance to show up in the log.
    w.Step(3);
    EXPECT_FALSE(InputController::IsPressed());
    EXPECT_EQ(rig.log, (std::vector<std::string>{"PointerDown", "Pressed(true)", "PointerUp", "Pressed(false)"}));
}

// Exactly 2 pixels is still inside the zone and 3 is outside. World and rig are built anew for
// every case, so no drag state carries over.
TEST(InputController, DeadZoneAt400DpiIsTwoPixels) {
    struct Case { float move; bool begins; };
    for (Case c : {Case{1, false}, Case{2, false}, Case{3, true}}) {
        TestWorld w;
        Screen::SetDpi(400);
        InputRig rig(InputType::LocalJoystick);
        w.Step();
        ScriptedPointer p;
        Vector2 start(200, 300);
        p.PressAt(start);
        w.Step();
        p.DragTo(start + Vector2(c.move, 0));
        // DragBegin comes from a wait that runs with the frames, so some have to pass before
        // counting.
        w.Step(5);
        EXPECT_EQ(rig.Count("DragBegin"), c.begins ? 1 : 0) << "move of " << c.move << " px";
        EXPECT_EQ(rig.input->JoystickEnabled(), c.begins);
        if (c.begins) {
            ASSERT_EQ(rig.begins.size(), 1u);
            EXPECT_EQ(rig.begins[0], Vector3(start.x, start.y, 0)) << "the press position, z 0";
        }
        p.Release();
        w.Step();
    }
}

// On a screen of 540 by 960, x = 297 scales to 0.55. The begin and the first update share a point,
// so the first delta is 0; the second is 27 / 540 = 0.05 across and 96 / 960 = 0.1 up.
TEST(InputController, ScaledModeMeasuresTheFirstDeltaFromTheBeginDragPosition) {
    TestWorld w;
    InputRig rig(InputType::ScaledScreenSpace);
    w.Step();
    ScriptedPointer p;
    p.PressAt({270, 480});
    w.Step();
    p.DragTo({297, 480}); // begin drag and the first drag update, at the same point
    w.Step();
    p.DragTo({324, 576});
    w.Step();
    ASSERT_EQ(rig.scaledDelta.size(), 2u);
    EXPECT_NEAR(rig.scaled[0].x, 297.f / 540.f, 1e-6);
    EXPECT_NEAR(rig.scaledDelta[0].x, 0.f, 1e-6) << "not measured from (0, 0)";
    EXPECT_NEAR(rig.scaledDelta[1].x, 27.f / 540.f, 1e-6);
    EXPECT_NEAR(rig.scaledDelta[1].y, 96.f / 960.f, 1e-6);
    EXPECT_EQ(rig.Count("Dragging"), 0) << "scaled mode raises nothing else";
    EXPECT_EQ(rig.Count("DragInProgress"), 0);
}

TEST(InputController, InactiveInputRaisesOnlyPressedAndScaledDragging) {
    TestWorld w;
    InputRig rig(InputType::ScaledScreenSpace);
    w.Step();
    // With the catcher hidden, the handlers are called directly, which shows that the controller
    // itself holds the events back.
    rig.input->Toggle(false);
    EXPECT_FALSE(rig.catcher->gameObject()->activeSelf()) << "the catcher is hidden";
    Vector2 press(100, 100);
    rig.input->OnPointerDown(Ptr(press, press));
    rig.input->OnBeginDrag(Ptr({120, 100}, press));
    rig.input->OnDrag(Ptr({120, 100}, press, {20, 0}));
    w.Step(3); // the dead-zone wait completes while inactive
    rig.input->OnEndDrag(Ptr({120, 100}, press));
    rig.input->OnPointerUp(Ptr({120, 100}, press));
    EXPECT_EQ(rig.log, (std::vector<std::string>{"Pressed(true)", "ScaledDragging", "Pressed(false)"}));

    // The same in a mode that reports directions: nothing but Pressed.
    rig.log.clear();
    // The mode is switched on the same controller, and the same calls now leave nothing but the
    // presses in the log.
    rig.input->inputType = InputType::ScreenSpace;
    rig.input->OnPointerDown(Ptr(press, press));
    rig.input->OnBeginDrag(Ptr({120, 100}, press));
    rig.input->OnDrag(Ptr({120, 100}, press, {20, 0}));
    w.Step(3);
    rig.input->OnEndDrag(Ptr({120, 100}, press));
    rig.input->OnPointerUp(Ptr({120, 100}, press));
    EXPECT_EQ(rig.log, (std::vector<std::string>{"Pressed(true)", "Pressed(false)"}));
}

TEST(InputController, SecondBeginDragReplacesTheWaitAndPointerUpStopsIt) {
    TestWorld w;
    InputRig rig(InputType::LocalJoystick);
    w.Step();
    Vector2 press(100, 100);
    rig.input->OnPointerDown(Ptr(press, press));
    rig.input->OnBeginDrag(Ptr({101, 100}, press));
    // No frame passes between the two begins, so the first wait is still pending when the second
    // one starts.
    rig.input->OnBeginDrag(Ptr({101, 100}, press));
    rig.input->OnDrag(Ptr({150, 100}, press, {49, 0})); // leaves the dead zone
    w.Step(3);
    EXPECT_EQ(rig.Count("DragBegin"), 1) << "the first wait was replaced, not run alongside";

    // A wait cut short by pointer up never raises DragBegin.
    rig.input->OnEndDrag(Ptr({150, 100}, press));
    rig.input->OnPointerUp(Ptr({150, 100}, press));
    rig.input->OnPointerDown(Ptr(press, press));
    rig.input->OnBeginDrag(Ptr({101, 100}, press));
    // The finger lifts before a frame has passed, while the wait is still open. The drag after it
    // goes 50 pixels from the press, enough to complete a wait that was still running.
    rig.input->OnPointerUp(Ptr({101, 100}, press));
    rig.input->OnDrag(Ptr({150, 100}, press, {49, 0}));
    w.Step(3);
    EXPECT_EQ(rig.Count("DragBegin"), 1);
}

// The drag is one pixel to the right, so the expected value is the camera's own right on the
// ground: at yaw 90 the camera looks along +x and its right is -z.
TEST(InputController, CameraYawTurnsTheDragDirectionOnTheGround) {
    struct Case { float yaw; Vector3 expected; };
    for (Case c : {Case{0, {1, 0, 0}}, Case{90, {0, 0, -1}}, Case{180, {-1, 0, 0}}}) {
        TestWorld w;
        auto* camGo = CreateGameObject("Main Camera");
        camGo->SetTag("MainCamera");
        camGo->AddComponent<Camera>();
        camGo->transform()->SetEulerAngles({0, c.yaw, 0});
        InputRig rig(InputType::ScreenSpace);
        w.Step();
        Vector2 centre(270, 480);
        rig.input->OnPointerDown(Ptr(centre, centre));
        // Raises DragInProgress within the call, so no step is needed before the check.
        rig.input->OnDrag(Ptr(centre + Vector2(1, 0), centre, {1, 0}));
        ASSERT_EQ(rig.worldDirs.size(), 1u);
        EXPECT_NEAR(rig.worldDirs[0].x, c.expected.x, 1e-5) << "yaw " << c.yaw;
        EXPECT_NEAR(rig.worldDirs[0].y, c.expected.y, 1e-5);
        EXPECT_NEAR(rig.worldDirs[0].z, c.expected.z, 1e-5) << "yaw " << c.yaw;
    }
}

// The press goes on across both toggles and OnBeginDrag is never called, so the first OnDrag has
// to raise DragBegin itself. It reports its own movement too, hence one DragBegin and two
// Dragging.
TEST(InputController, ToggleOnWhilePressedMakesTheNextDragUpdateBeginADrag) {
    TestWorld w;
    InputRig rig(InputType::ScreenSpace);
    w.Step();
    Vector2 press(100, 100);
    rig.input->OnPointerDown(Ptr(press, press));
    rig.input->Toggle(false);
    rig.input->Toggle(true);
    EXPECT_TRUE(rig.catcher->gameObject()->activeSelf());
    rig.input->OnDrag(Ptr({130, 100}, press, {30, 0}));
    rig.input->OnDrag(Ptr({140, 100}, press, {10, 0}));
    EXPECT_EQ(rig.Count("DragBegin"), 1);
    EXPECT_EQ(rig.Count("Dragging"), 2);
}
