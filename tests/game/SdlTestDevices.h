#pragma once
// SDL devices for the game's input tests: the program's offscreen window (its event pump is the
// game's, so events pushed onto SDL's queue reach the game as the OS's would), keys pushed onto
// that queue, and a game controller that is not there.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/time/Time.h"
#include "platform/window/Window.h"

namespace GameplayTest::Devices {

using namespace Engine;

// One offscreen window for the program: its event pump is the game's, so events pushed onto SDL's
// queue reach the game as the OS's would.
inline Window* TestWindow(std::string* error) {
    static std::string why;
    static std::unique_ptr<Window> win = [] {
        // SDL passes controller input only to a focused window by default; an offscreen window is
        // never focused.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        WindowOptions o;
        o.offscreen = true;
        o.vsync = false;
        return Window::Create(o, &why);
    }();
    *error = why;
    return win.get();
}
#define REQUIRE_WINDOW(var)                                                \
    std::string why_;                                                      \
    Window* var = TestWindow(&why_);                                       \
    if (!var) GTEST_SKIP() << "no offscreen window available: " << why_

inline void PushKey(SDL_Keycode key, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
}

// A controller that is not there: SDL's virtual joystick with a full controller layout, whose
// motors record what they are told, with the engine clock's time.
struct TestController {
    struct Call {
        Uint16 low, high;
        double at;
    };
    TestController() {
        SDL_VirtualJoystickDesc d{};
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        d.name = "Gate Runner test controller";
        d.userdata = this;
        d.Rumble = [](void* self, Uint16 low, Uint16 high) {
            static_cast<TestController*>(self)->calls.push_back({low, high, Time::unscaledTimeAsDouble()});
            return 0;
        };
        index = SDL_JoystickAttachVirtualEx(&d);
        if (index < 0) return;
        // Its own handle to set the virtual axes and buttons; SDL turns changes into controller
        // events at its next pump. A virtual trigger's axis spans the full range, so its rest is
        // the lowest value, set before the game opens it.
        joystick = SDL_JoystickOpen(index);
        Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
        Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    }
    ~TestController() { Unplug(); }
    void Unplug() {
        if (index < 0) return;
        if (joystick) SDL_JoystickClose(joystick);
        joystick = nullptr;
        SDL_JoystickDetachVirtual(index);
        index = -1;
    }
    bool ok() const { return index >= 0 && joystick; }
    void Axis(SDL_GameControllerAxis a, Sint16 v) const { SDL_JoystickSetVirtualAxis(joystick, a, v); }
    void Button(SDL_GameControllerButton b, bool down) const { SDL_JoystickSetVirtualButton(joystick, b, down ? 1 : 0); }

    int index = -1;
    SDL_Joystick* joystick = nullptr;
    std::vector<Call> calls;
};

} // namespace GameplayTest::Devices
