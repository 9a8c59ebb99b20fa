#include "platform/window/SdlGamepads.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <map>

#include "platform/core/Debug.h"
#include "platform/input/Input.h"

namespace Engine {

namespace {
// Open controllers by SDL instance id. They are devices of the process (as the window is), kept
// across runs; each run's input is told about them when it attaches.
std::map<SDL_JoystickID, SDL_GameController*>& Open() {
    static std::map<SDL_JoystickID, SDL_GameController*> open;
    return open;
}

// A motor may keep running if the game stops stepping; SDL stops it after this long regardless.
constexpr Uint32 RumbleBackstopMs = 5000;

float Axis(Sint16 v) { return std::clamp(static_cast<float>(v) / 32767.f, -1.f, 1.f); }

void Feed(SDL_JoystickID id, Uint8 axis, Sint16 value) {
    switch (axis) {
    case SDL_CONTROLLER_AXIS_LEFTX: Input::FeedGamepadAxis(id, GamepadAxis::LeftX, Axis(value)); break;
    // SDL's y grows downwards; the input layer's up is +y.
    case SDL_CONTROLLER_AXIS_LEFTY: Input::FeedGamepadAxis(id, GamepadAxis::LeftY, -Axis(value)); break;
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: Input::FeedGamepadAxis(id, GamepadAxis::RightTrigger, Axis(value)); break;
    default: break;
    }
}

bool MapButton(Uint8 b, GamepadButton& out) {
    switch (b) {
    case SDL_CONTROLLER_BUTTON_A: out = GamepadButton::A; return true;
    case SDL_CONTROLLER_BUTTON_B: out = GamepadButton::B; return true;
    case SDL_CONTROLLER_BUTTON_X: out = GamepadButton::X; return true;
    case SDL_CONTROLLER_BUTTON_Y: out = GamepadButton::Y; return true;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: out = GamepadButton::DpadLeft; return true;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: out = GamepadButton::DpadRight; return true;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: out = GamepadButton::DpadUp; return true;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: out = GamepadButton::DpadDown; return true;
    case SDL_CONTROLLER_BUTTON_START: out = GamepadButton::Start; return true;
    case SDL_CONTROLLER_BUTTON_BACK: out = GamepadButton::Back; return true;
    default: return false;
    }
}

// Tells the current run's input about an open controller, with what it holds now.
void Connect(SDL_JoystickID id, SDL_GameController* gc) {
    const char* name = SDL_GameControllerName(gc);
    Input::ConnectGamepad(id, name ? name : "controller", [id](float low, float high) {
        auto it = Open().find(id);
        if (it == Open().end()) return false;
        auto motor = [](float v) { return static_cast<Uint16>(std::clamp(v, 0.f, 1.f) * 65535.f + 0.5f); };
        return SDL_GameControllerRumble(it->second, motor(low), motor(high), RumbleBackstopMs) == 0;
    });
    for (Uint8 a : {SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY, SDL_CONTROLLER_AXIS_TRIGGERRIGHT})
        Feed(id, a, SDL_GameControllerGetAxis(gc, static_cast<SDL_GameControllerAxis>(a)));
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
        GamepadButton mapped;
        if (MapButton(static_cast<Uint8>(b), mapped))
            Input::FeedGamepadButton(id, mapped, SDL_GameControllerGetButton(gc, static_cast<SDL_GameControllerButton>(b)) != 0);
    }
}

// Opens the controller at a device index unless it is open already; returns its instance id or -1.
SDL_JoystickID OpenIndex(int index) {
    if (!SDL_IsGameController(index)) return -1;
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
    if (id < 0) return -1;
    if (Open().count(id)) return id;
    SDL_GameController* gc = SDL_GameControllerOpen(index);
    if (!gc) {
        Debug::LogWarning(std::string("Game controller could not be opened: ") + SDL_GetError());
        return -1;
    }
    Open()[id] = gc;
    return id;
}
} // namespace

void SdlGamepads::Attach() {
    static const bool started = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!started) return;
    // One pulled out while no run pumped its events is closed here, not handed to the new run.
    for (auto it = Open().begin(); it != Open().end();) {
        if (SDL_GameControllerGetAttached(it->second)) { ++it; continue; }
        SDL_GameControllerClose(it->second);
        it = Open().erase(it);
    }
    for (int i = 0; i < SDL_NumJoysticks(); ++i) OpenIndex(i);
    for (auto& [id, gc] : Open())
        if (!Input::HasGamepad(id)) Connect(id, gc);
}

void SdlGamepads::Handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED: {
        // `which` is a device index here, an instance id in every other controller event.
        SDL_JoystickID id = OpenIndex(e.cdevice.which);
        if (id >= 0 && !Input::HasGamepad(id)) Connect(id, Open()[id]);
        break;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
        auto it = Open().find(e.cdevice.which);
        if (it == Open().end()) break;
        SDL_GameControllerClose(it->second); // also stops its motors
        Open().erase(it);
        Input::DisconnectGamepad(e.cdevice.which);
        break;
    }
    case SDL_CONTROLLERAXISMOTION: Feed(e.caxis.which, e.caxis.axis, e.caxis.value); break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        GamepadButton mapped;
        if (MapButton(e.cbutton.button, mapped))
            Input::FeedGamepadButton(e.cbutton.which, mapped, e.type == SDL_CONTROLLERBUTTONDOWN);
        break;
    }
    default: break;
    }
}

int SdlGamepads::openCount() { return static_cast<int>(Open().size()); }

} // namespace Engine
