#include "platform/input/Screen.h"

#include "platform/core/Runtime.h"

namespace Engine {

namespace {
struct ScreenState {
    int width = Screen::DefaultWidth;
    int height = Screen::DefaultHeight;
    float dpi = Screen::DefaultDpi;
    bool fullScreen = false;
    std::function<void(int, int, bool)> resize;
    Event<int, int> changed;
    Runtime* hooked = nullptr;
    bool inReset = false;
};
ScreenState& S() {
    static ScreenState s;
    return s;
}
// A run that changes the screen puts it back when it ends, so tests stay independent.
void Hook() {
    auto& s = S();
    Runtime* rt = Runtime::Current();
    if (!rt || s.hooked == rt || s.inReset) return;
    s.hooked = rt;
    int w = s.width, h = s.height;
    float dpi = s.dpi;
    rt->OnShutdown([w, h, dpi] {
        auto& st = S();
        st.inReset = true;
        st.changed.Clear();
        st.dpi = dpi;
        if (st.width != w || st.height != h) {
            if (st.resize) st.resize(w, h, false);
            st.width = w;
            st.height = h;
        }
        st.hooked = nullptr;
        st.inReset = false;
    });
}
} // namespace

int Screen::width() { return S().width; }
int Screen::height() { return S().height; }
float Screen::dpi() { return S().dpi; }
bool Screen::fullScreen() { return S().fullScreen; }

void Screen::SetResolution(int width, int height, bool fullScreen) {
    if (width <= 0 || height <= 0) return;
    Hook();
    S().fullScreen = fullScreen;
    if (S().resize) S().resize(width, height, fullScreen);
    else ReportSize(width, height);
}

Event<int, int>& Screen::ResolutionChanged() {
    Hook();
    return S().changed;
}

void Screen::ReportSize(int width, int height) {
    auto& s = S();
    if (width <= 0 || height <= 0) return;
    if (s.width == width && s.height == height) return;
    Hook();
    s.width = width;
    s.height = height;
    s.changed.Raise(width, height);
}

void Screen::SetDpi(float dpi) {
    Hook();
    S().dpi = dpi > 0 ? dpi : DefaultDpi;
}

void Screen::SetResizeHandler(std::function<void(int, int, bool)> handler) { S().resize = std::move(handler); }

} // namespace Engine
