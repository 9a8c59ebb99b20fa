// The game window on the web: the page's canvas (#canvas) with a WebGL2 context, and the browser's
// events through html5.h (Window.h; the binding to a run and the pointer path are platform/window/Window.cpp):
//
// - Mouse and touch go into the same pointer path as on the desktop: the mouse as pointer -1; with
//   multi-touch off the first finger acts as that pointer too (as the desktop's mouse emulation of
//   touches), with multi-touch on each finger is its own pointer.
// - Events are queued as the browser delivers them and handed to Input in PumpEvents, at the start
//   of the frame, in the order they came.
// - The canvas's backing store follows its CSS size times the device pixel ratio (at most 2, so a
//   phone with a 3x screen does not render nine times the pixels); the screen size follows it.
// - Page hidden: focus lost, then pause; shown again: unpause, then focus. The data folder's files
//   are written back to IndexedDB right after the pause (the game saves on pause).
// - There is no swap: the browser shows what was drawn when the frame's callback returns.
#include "platform/window/Window.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <utility>

#include "platform/core/Runtime.h"
#include "platform/input/Input.h"
#include "platform/input/Screen.h"

namespace Engine {

namespace {
constexpr const char* kCanvas = "#canvas";
constexpr double kMaxPixelRatio = 2.0;

// What the browser reported, in the order it came; handled in PumpEvents.
struct WebEvent {
    enum class Type { PointerDown, PointerMove, PointerUp, Key, Focus, Resize } type;
    int pointerId = -1;
    double clientX = 0, clientY = 0; // page coordinates; made relative to the canvas in PumpEvents
    KeyCode key = KeyCode::None;
    bool on = false;
};
std::deque<WebEvent> g_events;
long g_primaryTouch = -1; // the finger that acts as the mouse while multi-touch is off

EM_JS(void, gr_canvas_rect, (double* out), {
    var c = document.querySelector('#canvas');
    var r = c ? c.getBoundingClientRect() : { left: 0, top: 0, width: 0, height: 0 };
    HEAPF64[out >> 3] = r.left;
    HEAPF64[(out >> 3) + 1] = r.top;
    HEAPF64[(out >> 3) + 2] = r.width;
    HEAPF64[(out >> 3) + 3] = r.height;
});

KeyCode MapKey(const char* code) {
    std::string c = code;
    if (c.size() == 4 && c.rfind("Key", 0) == 0) return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (c[3] - 'A'));
    if (c.size() == 6 && c.rfind("Digit", 0) == 0) return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (c[5] - '0'));
    if (c.size() >= 2 && c[0] == 'F' && std::all_of(c.begin() + 1, c.end(), ::isdigit)) {
        int n = std::atoi(c.c_str() + 1);
        if (n >= 1 && n <= 12) return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + n - 1);
    }
    static const std::pair<const char*, KeyCode> named[] = {
        {"Space", KeyCode::Space},           {"Enter", KeyCode::Return},          {"Escape", KeyCode::Escape},
        {"Backspace", KeyCode::Backspace},   {"Tab", KeyCode::Tab},               {"ArrowLeft", KeyCode::LeftArrow},
        {"ArrowRight", KeyCode::RightArrow}, {"ArrowUp", KeyCode::UpArrow},       {"ArrowDown", KeyCode::DownArrow},
        {"ShiftLeft", KeyCode::LeftShift},   {"ShiftRight", KeyCode::RightShift}, {"ControlLeft", KeyCode::LeftControl},
        {"ControlRight", KeyCode::RightControl},
    };
    for (const auto& [name, key] : named) {
        if (c == name) return key;
    }
    return KeyCode::None;
}

EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* e, void*) {
    if (e->button != 0 && type != EMSCRIPTEN_EVENT_MOUSEMOVE) return EM_FALSE;
    WebEvent ev{type == EMSCRIPTEN_EVENT_MOUSEDOWN ? WebEvent::Type::PointerDown
                : type == EMSCRIPTEN_EVENT_MOUSEUP ? WebEvent::Type::PointerUp : WebEvent::Type::PointerMove};
    ev.pointerId = -1;
    ev.clientX = e->clientX;
    ev.clientY = e->clientY;
    g_events.push_back(ev);
    return EM_TRUE;
}

EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* e, void*) {
    for (int i = 0; i < e->numTouches; ++i) {
        const EmscriptenTouchPoint& t = e->touches[i];
        if (!t.isChanged) continue;
        WebEvent ev{type == EMSCRIPTEN_EVENT_TOUCHSTART ? WebEvent::Type::PointerDown
                    : type == EMSCRIPTEN_EVENT_TOUCHMOVE ? WebEvent::Type::PointerMove : WebEvent::Type::PointerUp};
        ev.pointerId = static_cast<int>(t.identifier & 0x7fffffff);
        ev.clientX = t.clientX;
        ev.clientY = t.clientY;
        g_events.push_back(ev);
    }
    // Handled here: no emulated mouse events, no scrolling or zooming of the page.
    return EM_TRUE;
}

EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* e, void*) {
    if (e->repeat && type == EMSCRIPTEN_EVENT_KEYDOWN) return EM_TRUE;
    WebEvent ev{WebEvent::Type::Key};
    ev.key = MapKey(e->code);
    ev.on = type == EMSCRIPTEN_EVENT_KEYDOWN;
    if (ev.key == KeyCode::None) return EM_FALSE;
    g_events.push_back(ev);
    return ev.key == KeyCode::Tab || ev.key == KeyCode::Space || ev.key == KeyCode::Backspace; // keep the page still
}

EM_BOOL OnFocus(int type, const EmscriptenFocusEvent*, void*) {
    WebEvent ev{WebEvent::Type::Focus};
    ev.on = type == EMSCRIPTEN_EVENT_FOCUS;
    g_events.push_back(ev);
    return EM_FALSE;
}

EM_BOOL OnResize(int, const EmscriptenUiEvent*, void*) {
    g_events.push_back(WebEvent{WebEvent::Type::Resize});
    return EM_FALSE;
}

// The page hidden or shown: handled at once, not at the next frame, since a hidden page gets no
// more frames (the browser stops its animation callbacks). What the pause saves is written back to
// IndexedDB before the callback returns control to the page.
EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
    Window* window = Window::Current();
    Runtime* rt = window ? window->attachedRuntime() : nullptr;
    if (!rt) return EM_FALSE;
    if (e->hidden) {
        rt->SendFocus(false);
        rt->SendPause(true);
        EM_ASM({ if (Module.grPersist) Module.grPersist(true); });
    } else {
        rt->SendPause(false);
        rt->SendFocus(true);
    }
    return EM_FALSE;
}

} // namespace

std::unique_ptr<Window> Window::Create(const WindowOptions& options, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<Window> {
        if (error) *error = why;
        return nullptr;
    };
    EmscriptenWebGLContextAttributes attrs;
    emscripten_webgl_init_context_attributes(&attrs);
    attrs.majorVersion = 2;
    attrs.minorVersion = 0;
    attrs.alpha = EM_FALSE;
    attrs.depth = EM_TRUE;
    attrs.stencil = EM_FALSE;
    attrs.antialias = EM_FALSE;
    attrs.premultipliedAlpha = EM_FALSE;
    attrs.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(kCanvas, &attrs);
    if (context <= 0) return fail("WebGL2 context creation failed (error " + std::to_string(static_cast<long>(context)) + ")");
    emscripten_webgl_make_context_current(context);

    std::unique_ptr<Window> w(new Window());
    w->_options = options;
    w->_context = reinterpret_cast<void*>(static_cast<intptr_t>(context));

    emscripten_set_mousedown_callback(kCanvas, nullptr, EM_TRUE, OnMouse);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, OnMouse);
    emscripten_set_mousemove_callback(kCanvas, nullptr, EM_TRUE, OnMouse);
    emscripten_set_touchstart_callback(kCanvas, nullptr, EM_TRUE, OnTouch);
    emscripten_set_touchmove_callback(kCanvas, nullptr, EM_TRUE, OnTouch);
    emscripten_set_touchend_callback(kCanvas, nullptr, EM_TRUE, OnTouch);
    emscripten_set_touchcancel_callback(kCanvas, nullptr, EM_TRUE, OnTouch);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, OnKey);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, OnKey);
    emscripten_set_focus_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, OnFocus);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, OnFocus);
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, OnResize);
    emscripten_set_visibilitychange_callback(nullptr, EM_TRUE, OnVisibility);

    w->MakeCurrent();
    return w;
}

Window::~Window() {
    if (Unbind()) {
        emscripten_html5_remove_all_event_listeners();
        g_events.clear();
    }
    if (_context) emscripten_webgl_destroy_context(static_cast<EMSCRIPTEN_WEBGL_CONTEXT_HANDLE>(reinterpret_cast<intptr_t>(_context)));
}

// No game controllers on the web: the page reads none.
void Window::AttachDevices() {}

void Window::DrawableSize(int* w, int* h) const { emscripten_get_canvas_element_size(kCanvas, w, h); }

void Window::SetSize(int width, int height) {
    // The page lays the canvas out; a size asked for sets its backing store until the next resize.
    emscripten_set_canvas_element_size(kCanvas, width, height);
    Screen::ReportSize(width, height);
}

const char* Window::videoDriver() const { return "webgl2"; }

// The browser paces frames to the display; there is no swap interval to set.
void Window::SetVSync(bool on) { _vsync = on; }

void Window::ReportSize() {
    double cssW = 0, cssH = 0;
    emscripten_get_element_css_size(kCanvas, &cssW, &cssH);
    double ratio = std::min(kMaxPixelRatio, std::max(1.0, emscripten_get_device_pixel_ratio()));
    int w = std::max(1, static_cast<int>(std::lround(cssW * ratio)));
    int h = std::max(1, static_cast<int>(std::lround(cssH * ratio)));
    if (cssW <= 0 || cssH <= 0) {
        w = _options.width;
        h = _options.height;
    }
    emscripten_set_canvas_element_size(kCanvas, w, h);
    Screen::SetDpi(static_cast<float>(Screen::DefaultDpi * ratio)); // a CSS pixel is 1/96 inch
    Screen::ReportSize(w, h);
}

bool Window::PumpEvents() {
    auto events = std::move(g_events);
    g_events.clear();
    double rect[4] = {0, 0, 0, 0}; // the canvas on the page: left, top, width, height (CSS pixels)
    gr_canvas_rect(rect);
    auto toScreen = [&](double x, double y) {
        // Page coordinates to screen (render resolution) pixels, origin at the canvas's bottom-left.
        float sx = static_cast<float>(Screen::width() / (rect[2] > 0 ? rect[2] : 1));
        float sy = static_cast<float>(Screen::height() / (rect[3] > 0 ? rect[3] : 1));
        return Vector2(static_cast<float>(x - rect[0]) * sx, Screen::height() - static_cast<float>(y - rect[1]) * sy);
    };
    for (const WebEvent& e : events) {
        switch (e.type) {
        case WebEvent::Type::Resize: ReportSize(); break;
        case WebEvent::Type::Key: Input::FeedKey(e.key, e.on); break;
        case WebEvent::Type::Focus: if (Runtime* rt = attachedRuntime()) rt->SendFocus(e.on); break;
        case WebEvent::Type::PointerDown:
        case WebEvent::Type::PointerMove:
        case WebEvent::Type::PointerUp: {
            int id = e.pointerId;
            bool touch = id >= 0;
            if (touch && !Input::multiTouchEnabled()) {
                // Only the first finger, as the mouse.
                if (e.type == WebEvent::Type::PointerDown && g_primaryTouch < 0) g_primaryTouch = id;
                if (id != g_primaryTouch) break;
                if (e.type == WebEvent::Type::PointerUp) g_primaryTouch = -1;
                id = -1;
            }
            auto kind = e.type == WebEvent::Type::PointerDown ? PointerAction::Kind::Down
                        : e.type == WebEvent::Type::PointerUp ? PointerAction::Kind::Up : PointerAction::Kind::Move;
            DispatchPointer(kind, id, toScreen(e.clientX, e.clientY));
            break;
        }
        }
    }
    return !_quit;
}

// Nothing to swap: the browser composites the canvas when the frame's callback returns.
void Window::Present() {}

} // namespace Engine
