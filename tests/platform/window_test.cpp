/*
 * Runs a real SDL window on the offscreen driver and checks what it passes to the engine: focus,
 * pause and quit signals, key and mouse state, screen size and pointer actions. The tests share
 * one window that outlives each TestWorld, so a test that needs events delivered attaches the
 * window to its own run. Events are pushed onto SDL's queue and take effect when the window pumps
 * them, during a world step or in a direct PumpEvents call. Without a window the tests are
 * skipped.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include "platform/input/Input.h"
#include "platform/input/Screen.h"
#include "platform/window/Window.h"
#include "support/TestWorld.h"

using namespace Engine;
using Engine::Testing::TestWorld;

namespace {
// One offscreen window for the program (no GL device needed here).
Window* TestWindow(std::string* error) {
    // Static because creation runs once but each caller needs the reason: after a failure, later
    // tests get the same text.
    static std::string why;
    // A null result is kept as well, so a failed creation is not tried again.
    static std::unique_ptr<Window> win = [] {
        WindowOptions o;
        o.offscreen = true;
        o.vsync = false;
        return Window::Create(o, &why);
    }();
    *error = why;
    return win.get();
}
// Expand this in the test body itself, since GTEST_SKIP returns from the enclosing function. The
// missing semicolon lets the caller's own one end the statement.
#define REQUIRE_WINDOW(var)                                                \
    std::string why_;                                                      \
    Window* var = TestWindow(&why_);                                       \
    if (!var) GTEST_SKIP() << "no offscreen window available: " << why_

void PushWindowEvent(Window* win, Uint8 type) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    // SDL window events name their target by ID, so the event carries the test window's own.
    e.window.windowID = SDL_GetWindowID(win->sdlWindow());
    e.window.event = type;
    SDL_PushEvent(&e);
}

// Mouse and finger events as SDL delivers them, in window points (fingers: 0..1 of the window).
SDL_Event Mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, bool fromTouch = false) {
    SDL_Event e{};
    e.type = type;
    // Motion and button data are separate members of the SDL_Event union, so the coordinates must
    // go into the one that matches the type. SDL_TOUCH_MOUSEID marks a mouse event that SDL made
    // from a finger.
    if (type == SDL_MOUSEMOTION) {
        e.motion.which = fromTouch ? SDL_TOUCH_MOUSEID : 0;
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.which = fromTouch ? SDL_TOUCH_MOUSEID : 0;
        e.button.button = button;
        e.button.x = x;
        e.button.y = y;
    }
    return e;
}
SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}
} // namespace

TEST(Window, AppEventsBecomeFocusPauseAndQuit) {
    REQUIRE_WINDOW(win);
    EXPECT_STREQ(win->videoDriver(), "offscreen");
    TestWorld w;
    win->Attach(w.runtime());
    std::vector<std::string> log;
    w.runtime().FocusChanged.Subscribe([&](bool f) { log.push_back(f ? "focus" : "blur"); });
    w.runtime().PauseChanged.Subscribe([&](bool p) { log.push_back(p ? "pause" : "resume"); });
    // All four wait in the queue and are handled in one step, so the log also checks that their
    // order is kept.
    PushWindowEvent(win, SDL_WINDOWEVENT_FOCUS_LOST);
    PushWindowEvent(win, SDL_WINDOWEVENT_MINIMIZED);
    PushWindowEvent(win, SDL_WINDOWEVENT_RESTORED);
    PushWindowEvent(win, SDL_WINDOWEVENT_FOCUS_GAINED);
    w.Step();
    EXPECT_EQ(log, (std::vector<std::string>{"blur", "pause", "resume", "focus"}));

    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_F1;
    SDL_PushEvent(&key);
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = SDL_BUTTON_LEFT;
    click.button.x = 10;
    click.button.y = 20;
    SDL_PushEvent(&click);
    w.Step();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::F1)) << "keys pumped this frame count this frame";
    // SDL counts y down from the top: on a screen 960 high, y = 20 becomes 940.
    EXPECT_EQ(Input::mousePosition(), Vector2(10, Screen::height() - 20)) << "origin at the bottom-left";

    EXPECT_FALSE(w.runtime().quitRequested());
    PushWindowEvent(win, SDL_WINDOWEVENT_CLOSE);
    w.Step();
    EXPECT_TRUE(w.runtime().quitRequested()) << "closing the window quits";
}

TEST(Window, ResizeIsReportedAndAResolutionChangeKeepsTheWindow) {
    REQUIRE_WINDOW(win);
    {
        TestWorld w;
        int events = 0;
        Screen::ResolutionChanged().Subscribe([&](int, int) { ++events; });
        Screen::SetResolution(400, 600);
        EXPECT_EQ(win->width(), 540) << "the window keeps its size; the frame is scaled to it";
        EXPECT_EQ(Screen::width(), 400);
        EXPECT_EQ(Screen::height(), 600);
        EXPECT_EQ(events, 1);
        win->SetSize(500, 700); // as a user drag would
        EXPECT_EQ(win->width(), 500);
        EXPECT_EQ(Screen::width(), 500) << "a window resize sets the screen to the window";
        EXPECT_EQ(events, 2);
        // Puts the shared window back to 540 x 960 for the tests that follow. The resolution set
        // next differs from it, so the end of the run has something to undo.
        win->SetSize(540, 960);
        Screen::SetResolution(270, 480);
    }
    EXPECT_EQ(Screen::width(), 540) << "the run's resolution change is undone when it ends";
    EXPECT_EQ(Screen::height(), 960);
}

TEST(Window, ItsBindingToARunEndsWithTheRun) {
    REQUIRE_WINDOW(win);
    // Declared before the second world so that it outlives the subscriber that writes to it.
    std::vector<std::string> log;
    {
        TestWorld w;
        win->Attach(w.runtime());
        EXPECT_EQ(win->attachedRuntime(), &w.runtime());
    }
    TestWorld next;
    EXPECT_EQ(win->attachedRuntime(), nullptr) << "the last run's binding went with it";
    next.runtime().FocusChanged.Subscribe([&](bool f) { log.push_back(f ? "focus" : "blur"); });
    PushWindowEvent(win, SDL_WINDOWEVENT_FOCUS_LOST);
    // The blur must leave the queue before the Attach below. Left there, it would be delivered in
    // the next step and the log would read blur, focus.
    win->PumpEvents();
    EXPECT_TRUE(log.empty()) << "a run the window is not attached to hears nothing from it";
    win->Attach(next.runtime());
    PushWindowEvent(win, SDL_WINDOWEVENT_FOCUS_GAINED);
    next.Step();
    EXPECT_EQ(log, std::vector<std::string>{"focus"});
}

// What reaches the pointer path: the left button as pointer -1 (held back while the debug panel
// has the mouse, unless pressed before), fingers as their own pointers with multi-touch on, SDL's
// mouse emulation of the first finger with multi-touch off.
TEST(Window, MouseAndFingersReachThePointerPath) {
    REQUIRE_WINDOW(win);
    using K = PointerAction::Kind;
    // The capture state holds for a whole pump, so a case where the panel takes the mouse between
    // press and drag needs two batches.
    struct Batch {
        bool captured;
        std::vector<SDL_Event> events;
    };
    struct Case {
        const char* name;
        bool multiTouch;
        std::vector<Batch> batches; // each pumped on its own
        std::vector<PointerAction> expected;
    };
    TestWorld w;
    win->Attach(w.runtime(), false);
    const float h = static_cast<float>(Screen::height());
    const float wd = static_cast<float>(Screen::width());
    ASSERT_EQ(win->width(), Screen::width()) << "window points are screen pixels here";
    // Expected positions count y from the bottom, hence h - y. An empty expected list means
    // nothing may come through. In the touch cases each finger event is paired with its emulated
    // mouse event at the same spot: (0.5, 0.25) of a 540 x 960 window is (270, 240), or y = 720
    // from the bottom. If both got through, the list would be too long.
    const Case cases[] = {
        {"left button press, drag and release", true,
         {{false, {Mouse(SDL_MOUSEBUTTONDOWN, 10, 20), Mouse(SDL_MOUSEMOTION, 30, 40), Mouse(SDL_MOUSEBUTTONUP, 30, 40)}}},
         {{K::Down, -1, {10, h - 20}}, {K::Move, -1, {30, h - 40}}, {K::Up, -1, {30, h - 40}}}},
        {"other buttons are not the pointer", true,
         {{false, {Mouse(SDL_MOUSEBUTTONDOWN, 10, 20, SDL_BUTTON_RIGHT), Mouse(SDL_MOUSEBUTTONUP, 10, 20, SDL_BUTTON_RIGHT)}}},
         {}},
        {"captured: no press, no hover, no release without a press", true,
         {{true, {Mouse(SDL_MOUSEMOTION, 5, 5), Mouse(SDL_MOUSEBUTTONDOWN, 10, 20), Mouse(SDL_MOUSEBUTTONUP, 10, 20)}}},
         {}},
        {"a press made before the capture keeps its drag and release", true,
         {{false, {Mouse(SDL_MOUSEBUTTONDOWN, 10, 20)}}, {true, {Mouse(SDL_MOUSEMOTION, 12, 22), Mouse(SDL_MOUSEBUTTONUP, 12, 22)}},
          {true, {Mouse(SDL_MOUSEMOTION, 14, 24)}}},
         {{K::Down, -1, {10, h - 20}}, {K::Move, -1, {12, h - 22}}, {K::Up, -1, {12, h - 22}}}},
        {"multi-touch: fingers are pointers of their own, not held back; their mouse emulation is dropped", true,
         {{true, {Finger(SDL_FINGERDOWN, 3, 0.5f, 0.25f), Mouse(SDL_MOUSEBUTTONDOWN, 270, 240, SDL_BUTTON_LEFT, true),
                  Finger(SDL_FINGERMOTION, 3, 0.5f, 0.5f), Mouse(SDL_MOUSEMOTION, 270, 480, SDL_BUTTON_LEFT, true),
                  Finger(SDL_FINGERUP, 3, 0.5f, 0.5f), Mouse(SDL_MOUSEBUTTONUP, 270, 480, SDL_BUTTON_LEFT, true)}}},
         {{K::Down, 3, {wd * 0.5f, h - h * 0.25f}}, {K::Move, 3, {wd * 0.5f, h * 0.5f}}, {K::Up, 3, {wd * 0.5f, h * 0.5f}}}},
        {"single touch: the first finger comes as the mouse", false,
         {{false, {Finger(SDL_FINGERDOWN, 3, 0.5f, 0.25f), Mouse(SDL_MOUSEBUTTONDOWN, 270, 240, SDL_BUTTON_LEFT, true),
                   Finger(SDL_FINGERUP, 3, 0.5f, 0.25f), Mouse(SDL_MOUSEBUTTONUP, 270, 240, SDL_BUTTON_LEFT, true)}}},
         {{K::Down, -1, {270, h - 240}}, {K::Up, -1, {270, h - 240}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Input::SetMultiTouchEnabled(c.multiTouch);
        // Drops actions left from earlier, so the list read below holds this case's alone.
        Input::TakePointerActions();
        bool captured = false;
        // Captures by reference, so each batch's value is seen when its events are pumped.
        win->pointerCaptured = [&] { return captured; };
        for (const Batch& b : c.batches) {
            captured = b.captured;
            // Taken by copy because SDL_PushEvent wants a non-const pointer and the table is
            // const.
            for (SDL_Event e : b.events) SDL_PushEvent(&e);
            win->PumpEvents();
        }
        // Cleared before the ASSERT, which can leave the test early: the window lives on, while
        // the lambda refers to a local of this iteration.
        win->pointerCaptured = nullptr;
        auto got = Input::TakePointerActions();
        // Must stop here on a mismatch, since the loop indexes both lists with the same i.
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].kind, c.expected[i].kind);
            EXPECT_EQ(got[i].pointerId, c.expected[i].pointerId);
            EXPECT_EQ(got[i].position, c.expected[i].position);
        }
    }
    EXPECT_EQ(Input::touchCount(), 0) << "every press was released";
}
