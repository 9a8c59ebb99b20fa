// The desktop's window (Window.h): SDL2 with an OpenGL 3.3 core context, SDL's events to Input,
// Screen and the attached run.
#include "platform/window/Window.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>
#endif

#include "platform/core/Runtime.h"
#include "platform/input/Input.h"
#include "platform/input/Screen.h"
#include "platform/time/Time.h"
#include "platform/window/SdlGamepads.h"

namespace Engine {

namespace {

KeyCode MapKey(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (k - SDLK_F1));
    switch (k) {
    case SDLK_SPACE: return KeyCode::Space;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return KeyCode::Return;
    case SDLK_ESCAPE: return KeyCode::Escape;
    case SDLK_BACKSPACE: return KeyCode::Backspace;
    case SDLK_TAB: return KeyCode::Tab;
    case SDLK_LEFT: return KeyCode::LeftArrow;
    case SDLK_RIGHT: return KeyCode::RightArrow;
    case SDLK_UP: return KeyCode::UpArrow;
    case SDLK_DOWN: return KeyCode::DownArrow;
    case SDLK_LSHIFT: return KeyCode::LeftShift;
    case SDLK_RSHIFT: return KeyCode::RightShift;
    case SDLK_LCTRL: return KeyCode::LeftControl;
    case SDLK_RCTRL: return KeyCode::RightControl;
    default: return KeyCode::None;
    }
}
} // namespace

#if defined(__SANITIZE_ADDRESS__)
// Sanitized builds: the GL driver's libraries (Mesa, glvnd, LLVM) keep a few allocations of their
// own until exit and are unloaded at exit, which leaves the leak checker with reports of an unknown
// module. Pinning them keeps their names in the reports, and the driver's own allocations are
// suppressed here (they are not ours to free).
static int PinLibrary(struct dl_phdr_info* info, size_t, void*) {
    if (info->dlpi_name && info->dlpi_name[0]) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}
static void PinLoadedLibraries() { dl_iterate_phdr(PinLibrary, nullptr); }
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libEGL_mesa\nleak:libGLX_mesa\nleak:swrast_dri\nleak:libgallium\nleak:libLLVM\nleak:libglapi\n"
           "leak:libEGL.so\nleak:libGLdispatch\nleak:libSDL2\n";
}
#else
static void PinLoadedLibraries() {}
#endif

std::unique_ptr<Window> Window::Create(const WindowOptions& options, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<Window> {
        if (error) *error = why;
        return nullptr;
    };
    if (options.offscreen) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return fail(std::string("SDL video init failed: ") + SDL_GetError());
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (options.hidden) flags |= SDL_WINDOW_HIDDEN;
    std::unique_ptr<Window> w(new Window());
    w->_options = options;
    w->_window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  options.width, options.height, flags);
    if (!w->_window) {
        std::string why = std::string("SDL window creation failed: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return fail(why);
    }
    w->_context = SDL_GL_CreateContext(w->_window);
    if (!w->_context) {
        std::string why = std::string("OpenGL 3.3 core context creation failed: ") + SDL_GetError();
        SDL_DestroyWindow(w->_window);
        w->_window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return fail(why);
    }
    SDL_GL_MakeCurrent(w->_window, w->_context);
    PinLoadedLibraries();
    w->SetVSync(options.vsync && !options.offscreen);
    float dpi = 0;
    Screen::SetDpi(SDL_GetDisplayDPI(0, &dpi, nullptr, nullptr) == 0 && dpi > 0 ? dpi : Screen::DefaultDpi);
    w->MakeCurrent();
    return w;
}

Window::~Window() {
    Unbind();
    if (_context) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(_context));
    if (_window) SDL_DestroyWindow(_window);
    // SDL's video layer stays up until the process ends: shutting it down unloads the GL driver,
    // which frees nothing useful at exit and hides the driver's own allocations from leak checkers
    // (they then show as leaks of an unknown module).
}

// Controllers present now join the run; later ones arrive as events.
void Window::AttachDevices() { SdlGamepads::Attach(); }

void Window::DrawableSize(int* w, int* h) const { SDL_GL_GetDrawableSize(_window, w, h); }

void Window::SetSize(int width, int height) {
    SDL_SetWindowSize(_window, width, height);
    ReportSize();
}

const char* Window::videoDriver() const { return SDL_GetCurrentVideoDriver(); }

void Window::SetVSync(bool on) {
    _vsync = on;
    SDL_GL_SetSwapInterval(on ? 1 : 0);
}

void Window::ReportSize() { Screen::ReportSize(width(), height()); }

bool Window::PumpEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        RawEvent.Raise(e);
        Handle(e);
    }
    return !_quit;
}

void Window::Handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
    case SDL_APP_WILLENTERBACKGROUND:
    case SDL_APP_DIDENTERFOREGROUND:
    case SDL_WINDOWEVENT: HandleLifecycle(e); break;
    case SDL_KEYDOWN:
        if (!e.key.repeat) Input::FeedKey(MapKey(e.key.keysym.sym), true);
        break;
    case SDL_KEYUP: Input::FeedKey(MapKey(e.key.keysym.sym), false); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: HandlePointer(e); break;
    default: SdlGamepads::Handle(e); break; // controller hot-plug, sticks, triggers, buttons
    }
}

// Quit, close, focus, minimise and the app's background switch, to the run the window is attached
// to; a size change to the screen.
void Window::HandleLifecycle(const SDL_Event& e) {
    Runtime* rt = attachedRuntime();
    if (e.type == SDL_QUIT) {
        _quit = true;
        if (rt) rt->RequestQuit();
        return;
    }
    if (e.type == SDL_APP_WILLENTERBACKGROUND || e.type == SDL_APP_DIDENTERFOREGROUND) {
        if (rt) rt->SendPause(e.type == SDL_APP_WILLENTERBACKGROUND);
        return;
    }
    switch (e.window.event) {
    case SDL_WINDOWEVENT_CLOSE:
        _quit = true;
        if (rt) rt->RequestQuit();
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: if (rt) rt->SendFocus(true); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: if (rt) rt->SendFocus(false); break;
    case SDL_WINDOWEVENT_MINIMIZED:
        if (!_minimised && rt) rt->SendPause(true);
        _minimised = true;
        break;
    case SDL_WINDOWEVENT_RESTORED:
        if (_minimised && rt) rt->SendPause(false);
        _minimised = false;
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESIZED: ReportSize(); break;
    default: break;
    }
}

// The left mouse button and fingers, in screen pixels (origin at the bottom-left), to the input
// layer's pointer path.
void Window::HandlePointer(const SDL_Event& e) {
    auto toScreen = [&](int x, int y) {
        // Window points to screen (render resolution) pixels, origin at the bottom-left.
        int ww = 1, wh = 1;
        SDL_GetWindowSize(_window, &ww, &wh);
        float sx = static_cast<float>(Screen::width()) / static_cast<float>(ww > 0 ? ww : 1);
        float sy = static_cast<float>(Screen::height()) / static_cast<float>(wh > 0 ? wh : 1);
        return Vector2(x * sx, Screen::height() - y * sy);
    };
    switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID && Input::multiTouchEnabled()) break; // fingers come as touches
        if (e.button.button != SDL_BUTTON_LEFT) break;
        DispatchPointer(e.type == SDL_MOUSEBUTTONDOWN ? PointerAction::Kind::Down : PointerAction::Kind::Up, -1,
                        toScreen(e.button.x, e.button.y));
        break;
    case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID && Input::multiTouchEnabled()) break;
        DispatchPointer(PointerAction::Kind::Move, -1, toScreen(e.motion.x, e.motion.y));
        break;
    default: {
        // Fingers. With multi-touch off SDL's mouse emulation of the first finger is used instead.
        if (!Input::multiTouchEnabled()) break;
        Vector2 p(e.tfinger.x * Screen::width(), Screen::height() - e.tfinger.y * Screen::height());
        auto kind = e.type == SDL_FINGERDOWN ? PointerAction::Kind::Down
                    : e.type == SDL_FINGERUP ? PointerAction::Kind::Up : PointerAction::Kind::Move;
        DispatchPointer(kind, static_cast<int>(e.tfinger.fingerId & 0x7fffffff), p);
        break;
    }
    }
}

void Window::Present() {
    SDL_GL_SwapWindow(_window);
    Runtime* rt = attachedRuntime();
    if (_pacing && !_vsync && _targetFps > 0 && !(rt && rt->clock().IsManual())) {
        using namespace std::chrono;
        double now = duration<double>(steady_clock::now().time_since_epoch()).count();
        double next = _lastPresent + 1.0 / _targetFps;
        if (now < next) std::this_thread::sleep_for(duration<double>(next - now));
        _lastPresent = std::max(now, next);
    }
}

} // namespace Engine
