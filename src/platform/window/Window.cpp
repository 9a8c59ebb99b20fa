// What every build's window does the same way: the current window, its binding to a run (the
// event pump first in the frame, the present last), its size, the render resolution and the
// pointer path into Input. The system parts are SdlWindow.cpp (desktop) and web/window/WebWindow.cpp.
#include "platform/window/Window.h"

#include "platform/core/Debug.h"
#include "platform/core/Runtime.h"
#include "platform/input/Screen.h"

namespace Engine {

namespace {
Window* g_current = nullptr;

// A window's binding to a run (Engine::RunState): made by Attach, gone with the run.
struct Attachment {
    Window* window = nullptr;
    int hookInput = 0, hookPresent = 0;
};
} // namespace

Window* Window::Current() { return g_current; }

void Window::MakeCurrent() {
    g_current = this;
    // A resolution change sets the render resolution; the window keeps its size (the frame is scaled
    // to it when presented).
    Screen::SetResizeHandler([this](int width, int height, bool) { SetRenderResolution(width, height); });
    ReportSize();
}

bool Window::Unbind() {
    if (Runtime* rt = attachedRuntime()) {
        auto& a = RunState<Attachment>();
        rt->RemoveHook(a.hookInput);
        rt->RemoveHook(a.hookPresent);
        a = {};
    }
    if (g_current != this) return false;
    g_current = nullptr;
    Screen::SetResizeHandler(nullptr);
    return true;
}

void Window::Attach(Runtime& rt, bool driveFrames) {
    if (&rt != Runtime::Current()) {
        Debug::LogError("Window::Attach: the runtime is not the current one; not attached");
        return;
    }
    Input::Ensure();
    AttachDevices();
    auto& a = RunState<Attachment>();
    a.window = this;
    if (!driveFrames) return;
    // Before the input layer promotes key changes (order -1000), so they count this frame.
    a.hookInput = rt.AddHook(Phase::Input, [this] { PumpEvents(); }, -2000);
    a.hookPresent = rt.AddHook(Phase::Render, [this] { Present(); }, 1000);
}

Runtime* Window::attachedRuntime() const {
    Runtime* rt = Runtime::Current();
    return rt && RunState<Attachment>().window == this ? rt : nullptr;
}

int Window::width() const {
    int w = 0, h = 0;
    DrawableSize(&w, &h);
    return w;
}

int Window::height() const {
    int w = 0, h = 0;
    DrawableSize(&w, &h);
    return h;
}

void Window::SetRenderResolution(int width, int height) {
    if (width <= 0 || height <= 0) return;
    Screen::ReportSize(width, height);
}

void Window::DispatchPointer(PointerAction::Kind kind, int pointerId, Vector2 position) {
    if (pointerId == -1) {
        bool captured = pointerCaptured && pointerCaptured();
        switch (kind) {
        case PointerAction::Kind::Down:
            if (captured) return;
            _mouseDown = true;
            break;
        case PointerAction::Kind::Up:
            if (!_mouseDown) return;
            _mouseDown = false;
            break;
        case PointerAction::Kind::Move:
            if (captured && !_mouseDown) return;
            break;
        }
    }
    Input::FeedPointer({kind, pointerId, position});
}

} // namespace Engine
