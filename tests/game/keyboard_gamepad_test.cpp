// Keyboard and game controller through SDL's event queue: each mapping drives the cars exactly as
// the equivalent finger does, and controllers come and go while the game runs.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GameplayRig.h"
#include "SdlTestDevices.h"
#include "game/input/KeyboardGamepadInput.h"
#include "platform/input/Screen.h"
#include "platform/window/SdlGamepads.h"

using namespace GameplayTest;
using ::Game::Scripts::Controllers::InputController;
using ::Game::Scripts::Controllers::KeyboardGamepadInput;
using GameplayTest::Devices::PushKey;
using GameplayTest::Devices::TestController;
using GameplayTest::Devices::TestWindow;

namespace {

// What a car does, frame by frame.
struct Sample {
    float targetX, speed, distance;
    bool pressed;
    bool operator==(const Sample&) const = default;
};

struct Drive {
    Rig rig{StraightLevel(2000, {})};
    std::vector<Sample> trace;
    void Step(int frames) {
        for (int i = 0; i < frames; ++i) {
            rig.world.Step();
            auto* p = rig.Player(Worlds::Cop);
            trace.push_back({p->TargetX(), p->CurrentSpeed(), p->SplineController()->distance, InputController::IsPressed()});
        }
    }
};

// The finger each mapping stands for: press where the keys press, then every frame a drag of the
// mapping's steering times the keys' step.
void FingerRun(Drive& d, float steer, int holdFrames) {
    ScriptedPointer finger;
    const float step = steer * KeyboardGamepadInput::SteerPerFrame * static_cast<float>(Screen::width());
    d.Step(1); // the keys' source sees the key in this frame and presses in the next
    finger.PressAt(KeyboardGamepadInput::PressPoint());
    // Held while the key is, one drag step each frame until the frame that sees the key go up.
    for (int i = 0; i <= holdFrames; ++i) {
        d.Step(1);
        if (steer != 0 && i < holdFrames) finger.DragTo(finger.position() + Vector2(step, 0));
    }
    finger.Release();
}

struct Mapping {
    const char* name;
    float steer; // the drag it is worth
    std::function<void(TestController&, bool)> hold; // down or up
};

} // namespace

TEST(KeyboardGamepad, EveryMappingDrivesTheCarsAsTheEquivalentFingerDoes) {
    REQUIRE_WINDOW(win);
    auto key = [](SDL_Keycode k) { return [k](TestController&, bool down) { PushKey(k, down); }; };
    auto button = [](SDL_GameControllerButton b) { return [b](TestController& c, bool down) { c.Button(b, down); }; };
    // A virtual trigger's axis runs over the full range: its rest is the lowest value.
    auto axis = [](SDL_GameControllerAxis a, Sint16 v, Sint16 rest = 0) {
        return [a, v, rest](TestController& c, bool down) { c.Axis(a, down ? v : rest); };
    };
    const Sint16 stickRaw = 19660; // 0.6 of the way right
    const float stick = (static_cast<float>(stickRaw) / 32767.f - KeyboardGamepadInput::StickDeadZone) /
                        (1.f - KeyboardGamepadInput::StickDeadZone);
    const std::vector<Mapping> mappings = {
        {"Space accelerates", 0, key(SDLK_SPACE)},
        {"Up accelerates", 0, key(SDLK_UP)},
        {"Left steers left", -1, key(SDLK_LEFT)},
        {"A steers left", -1, key(SDLK_a)},
        {"Right steers right", 1, key(SDLK_RIGHT)},
        {"D steers right", 1, key(SDLK_d)},
        {"Space with Right", 1, [](TestController&, bool down) { PushKey(SDLK_SPACE, down); PushKey(SDLK_RIGHT, down); }},
        {"controller A accelerates", 0, button(SDL_CONTROLLER_BUTTON_A)},
        {"right trigger accelerates", 0, axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767, -32768)},
        {"d-pad left steers left", -1, button(SDL_CONTROLLER_BUTTON_DPAD_LEFT)},
        {"d-pad right steers right", 1, button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT)},
        {"left stick at 0.6 steers past its dead zone", stick, axis(SDL_CONTROLLER_AXIS_LEFTX, stickRaw)},
        {"left stick at -1 steers fully left", -1, axis(SDL_CONTROLLER_AXIS_LEFTX, -32767)},
    };
    for (const auto& m : mappings) {
        SCOPED_TRACE(m.name);
        // The keys or the controller: a start tap, then a hold of a second and a coast. One run at
        // a time: the keys' run ends before the finger's starts.
        std::vector<Sample> keys, finger;
        {
            Drive d;
            win->Attach(d.rig.world.runtime());
            TestController pad;
            ASSERT_TRUE(pad.ok()) << SDL_GetError();
            d.Step(2); // the controller is plugged in and opened
            ASSERT_EQ(Input::gamepadCount(), 1);
            for (int hold : {4, 50}) {
                m.hold(pad, true);
                d.Step(hold + 1);
                m.hold(pad, false);
                d.Step(10);
            }
            pad.Unplug();
            keys = d.trace;
        }
        {
            Drive d;
            d.Step(2);
            for (int hold : {4, 50}) {
                FingerRun(d, m.steer, hold);
                d.Step(9); // the run took the frame in which the keys saw the release
            }
            finger = d.trace;
        }
        ASSERT_EQ(keys.size(), finger.size());
        for (size_t i = 0; i < keys.size(); ++i) {
            const Sample& k = keys[i];
            const Sample& f = finger[i];
            ASSERT_TRUE(k == f) << "frame " << i << ": keys x " << k.targetX << " speed " << k.speed << " at " << k.distance
                                << (k.pressed ? " held" : "") << ", finger x " << f.targetX << " speed " << f.speed << " at "
                                << f.distance << (f.pressed ? " held" : "");
        }
        // And the hold did what it says: the cars drove, and steered the mapping's way.
        const Sample& end = keys.back();
        EXPECT_GT(end.distance, 5.f);
        if (m.steer < 0) {
            EXPECT_LT(end.targetX, -0.5f);
        }
        if (m.steer > 0) {
            EXPECT_GT(end.targetX, 0.5f);
        }
        if (m.steer == 0) {
            EXPECT_EQ(end.targetX, 0.f);
        }
        EXPECT_FALSE(end.pressed) << "letting go lifts the finger";
    }
}

TEST(KeyboardGamepad, ControllersComeAndGoWhileTheGameRuns) {
    REQUIRE_WINDOW(win);
    Drive d;
    win->Attach(d.rig.world.runtime());
    d.Step(2);
    EXPECT_EQ(Input::gamepadCount(), 0);
    {
        TestController pad;
        ASSERT_TRUE(pad.ok()) << SDL_GetError();
        d.Step(1);
        EXPECT_EQ(Input::gamepadCount(), 1) << "plugged in while running";
        pad.Button(SDL_CONTROLLER_BUTTON_A, true);
        d.Step(3);
        EXPECT_TRUE(InputController::IsPressed());
        // Pulled out with the button held: the finger lifts, nothing stays pressed.
        pad.Unplug();
        d.Step(3);
        EXPECT_EQ(Input::gamepadCount(), 0);
        EXPECT_EQ(SdlGamepads::openCount(), 0);
        EXPECT_FALSE(InputController::IsPressed());
    }
    TestController again;
    ASSERT_TRUE(again.ok());
    d.Step(1);
    EXPECT_EQ(Input::gamepadCount(), 1) << "and plugged in again";

    again.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    d.Step(3);
    EXPECT_TRUE(InputController::IsPressed());
    again.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768); // a virtual trigger's rest
    d.Step(2);
    EXPECT_FALSE(InputController::IsPressed());
}

TEST(KeyboardGamepad, KeysDoNotPressWhileTheSurfaceIsOff) {
    REQUIRE_WINDOW(win);
    Drive d;
    win->Attach(d.rig.world.runtime());
    d.Step(2);
    InputController::Instance()->Toggle(false); // as at the end of a level, under its panel
    PushKey(SDLK_SPACE, true);
    d.Step(3);
    EXPECT_FALSE(InputController::IsPressed());
    InputController::Instance()->Toggle(true);
    d.Step(2);
    EXPECT_TRUE(InputController::IsPressed()) << "held across the switch: it presses once the surface takes touches";
    PushKey(SDLK_SPACE, false);
    d.Step(2);
    EXPECT_FALSE(InputController::IsPressed());
}

TEST(KeyboardGamepad, ANewRunFindsTheControllersThatAreThere) {
    REQUIRE_WINDOW(win);
    TestController stays;
    ASSERT_TRUE(stays.ok());
    {
        Drive first;
        win->Attach(first.rig.world.runtime());
        TestController leaves;
        ASSERT_TRUE(leaves.ok());
        first.Step(1);
        EXPECT_EQ(Input::gamepadCount(), 2);
        leaves.Unplug(); // after the run's last pump: it never hears of it
    }
    Drive next;
    win->Attach(next.rig.world.runtime());
    EXPECT_EQ(Input::gamepadCount(), 1) << "the one still plugged in, at once";
    stays.Button(SDL_CONTROLLER_BUTTON_A, true);
    next.Step(3);
    EXPECT_TRUE(InputController::IsPressed()) << "and it drives";
    stays.Button(SDL_CONTROLLER_BUTTON_A, false);
    next.Step(2);
    EXPECT_EQ(Input::gamepadCount(), 1);
    EXPECT_FALSE(InputController::IsPressed());
}
