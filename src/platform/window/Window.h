#pragma once
// The game window: an SDL2 window with an OpenGL 3.3 core context, or (offscreen) the same on SDL's
// offscreen video driver, which renders with Mesa and needs no display (SdlWindow.cpp); on the web
// the page's canvas with WebGL2 (web/window/WebWindow.cpp). Headless runs create no window at all.
// What the two share, the binding to a run and the pointer path, is Window.cpp.
//
// Attach(runtime) joins the frame loop: OS events are pumped at the start of every frame (keys and
// pointers to Input, size to Screen, focus/minimise/close to the runtime's focus, pause and quit
// callbacks) and the frame is presented after the render step.
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Event.h"
#include "platform/input/Input.h"

union SDL_Event;
struct SDL_Window;

namespace Engine {

class Runtime;

struct WindowOptions {
    int width = 540;
    int height = 960;
    bool offscreen = false; // SDL offscreen video driver (no display needed)
    bool resizable = true;
    bool vsync = true;
    bool hidden = false;
    std::string title = "Gate Runner";
};

class Window {
public:
    // Creates the window and makes its GL context current. Null (and `error` set) on failure.
    static std::unique_ptr<Window> Create(const WindowOptions& options, std::string* error = nullptr);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The window made last (null when none).
    static Window* Current();

    // Hooks into the runtime's frame: event pump first, present last. With driveFrames off only the
    // runtime's callbacks (focus, pause, quit) are bound, for hosts that call PumpEvents and Present
    // themselves. The binding is state of that run (it ends with it); `runtime` must be current.
    void Attach(Runtime& runtime, bool driveFrames = true);
    // The run this window is attached to: the current Runtime when Attach was called in it, else null.
    Runtime* attachedRuntime() const;

    // Handles pending OS events now. Returns false once a quit was asked for.
    bool PumpEvents();
    // Shows the rendered frame; paces it to the target frame rate when vsync is off.
    void Present();

    int width() const;   // drawable pixels
    int height() const;
    // Resizes the window; the screen (render resolution) follows the new drawable size.
    void SetSize(int width, int height);
    // What Screen::SetResolution does with a window: the engine renders at this size and the frame is
    // scaled to the window (RenderDevice::ResolveScreen); the window itself keeps its size. A resize
    // of the window by the user sets the render resolution back to the window's size.
    void SetRenderResolution(int width, int height);
    bool offscreen() const { return _options.offscreen; }
    const char* videoDriver() const;

    void SetVSync(bool on);
    bool vsync() const { return _vsync; }
    // Frames per second to pace to when vsync is off (<= 0: as fast as possible). Real clock only.
    void SetTargetFrameRate(int fps) { _targetFps = fps; }
    int targetFrameRate() const { return _targetFps; }
    // When false (manual clock runs), Present never waits.
    void SetPacingEnabled(bool on) { _pacing = on; }

    // Every OS event, before the window handles it (the debug panel listens here).
    Event<const SDL_Event&> RawEvent;
    // Return true to swallow pointer events (e.g. when the debug panel has the mouse).
    std::function<bool()> pointerCaptured;

    SDL_Window* sdlWindow() const { return _window; }
    void* glContext() const { return _context; }

private:
    Window() = default;
    // Shared by every build (Window.cpp):
    // Becomes the current window: Screen's resolution changes come to it, its size goes to Screen.
    void MakeCurrent();
    // Leaves its run's frame and stops being current; true when it was the current window.
    bool Unbind();
    // The devices of this build that join a run when a window is attached to it.
    static void AttachDevices();
    // A pointer action in screen pixels to Input. The mouse (pointer -1) is held back while
    // pointerCaptured says so: a press, and moves unless it is pressed; a release only ends a press
    // that got through.
    void DispatchPointer(PointerAction::Kind kind, int pointerId, Vector2 position);

    // Each build's own: the drawable size in pixels, and that size to Screen.
    void DrawableSize(int* width, int* height) const;
    void ReportSize();
    // The SDL build's event handling (SdlWindow.cpp).
    void Handle(const SDL_Event& e);
    void HandleLifecycle(const SDL_Event& e);
    void HandlePointer(const SDL_Event& e);

    WindowOptions _options;
    SDL_Window* _window = nullptr;
    void* _context = nullptr;
    bool _vsync = true;
    int _targetFps = 0;
    bool _pacing = true;
    double _lastPresent = 0;
    bool _quit = false;
    bool _mouseDown = false;
    bool _minimised = false;
};

} // namespace Engine
