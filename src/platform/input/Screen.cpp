#include "platform/input/Screen.h"

#include "platform/core/Runtime.h"

namespace Engine {

namespace {
// What outlives runs, on purpose: the display as the window (or the host, without one) reports it
// outside a run, and the window's resize handler. Every run starts from it; what a run changes
// (its resolution, dpi, listeners) is the run's own and ends with it.
struct Display {
    int width = Screen::DefaultWidth;
    int height = Screen::DefaultHeight;
    float dpi = Screen::DefaultDpi;
    std::function<void(int, int, bool)> resize;
    Event<int, int> changed; // listeners outside any run
};
Display& TheDisplay() {
    static Display d;
    return d;
}

// A run's screen (Engine::RunState), a copy of the display when the run first asks.
struct RunScreen {
    int width = TheDisplay().width;
    int height = TheDisplay().height;
    float dpi = TheDisplay().dpi;
    bool fullScreen = false;
    Event<int, int> changed;
};

struct Values {
    int& width;
    int& height;
    float& dpi;
    Event<int, int>& changed;
};
Values Current() {
    if (Runtime::Current()) {
        auto& r = RunState<RunScreen>();
        return {r.width, r.height, r.dpi, r.changed};
    }
    auto& d = TheDisplay();
    return {d.width, d.height, d.dpi, d.changed};
}
} // namespace

int Screen::width() { return Current().width; }
int Screen::height() { return Current().height; }
float Screen::dpi() { return Current().dpi; }
bool Screen::fullScreen() { return Runtime::Current() && RunState<RunScreen>().fullScreen; }

void Screen::SetResolution(int width, int height, bool fullScreen) {
    if (width <= 0 || height <= 0) return;
    if (Runtime::Current()) RunState<RunScreen>().fullScreen = fullScreen;
    if (TheDisplay().resize) TheDisplay().resize(width, height, fullScreen);
    else ReportSize(width, height);
}

Event<int, int>& Screen::ResolutionChanged() { return Current().changed; }

void Screen::ReportSize(int width, int height) {
    if (width <= 0 || height <= 0) return;
    Values v = Current();
    if (v.width == width && v.height == height) return;
    v.width = width;
    v.height = height;
    v.changed.Raise(width, height);
}

void Screen::SetDpi(float dpi) { Current().dpi = dpi > 0 ? dpi : DefaultDpi; }

void Screen::SetResizeHandler(std::function<void(int, int, bool)> handler) { TheDisplay().resize = std::move(handler); }

} // namespace Engine
