#pragma once
// SDL game controllers as the input layer's gamepads: a controller plugged in (or present when a
// run attaches) is opened and connected to Input, one pulled out is closed and disconnected; its
// stick, trigger and button events become Input's gamepad state, and Input's rumble requests reach
// its motors. The window drives it: Attach when it joins a run, Handle for every OS event.
union SDL_Event;

namespace Engine {

class SdlGamepads {
public:
    // Starts SDL's controller subsystem once per process and connects every controller already
    // present to the current run's input.
    static void Attach();
    // Acts on controller events (device added / removed, axis, button); ignores the rest.
    static void Handle(const SDL_Event& e);
    // Controllers open now.
    static int openCount();
};

} // namespace Engine
