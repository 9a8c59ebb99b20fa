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
    static std::string why;
    static std::unique_ptr<Window> win = [] {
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

void PushWindowEvent(Window* win, Uint8 type) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(win->sdlWindow());
    e.window.event = type;
    SDL_PushEvent(&e);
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
        win->SetSize(540, 960);
        Screen::SetResolution(270, 480);
    }
    EXPECT_EQ(Screen::width(), 540) << "the run's resolution change is undone when it ends";
    EXPECT_EQ(Screen::height(), 960);
}

TEST(Window, ItsBindingToARunEndsWithTheRun) {
    REQUIRE_WINDOW(win);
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
    win->PumpEvents();
    EXPECT_TRUE(log.empty()) << "a run the window is not attached to hears nothing from it";
    win->Attach(next.runtime());
    PushWindowEvent(win, SDL_WINDOWEVENT_FOCUS_GAINED);
    next.Step();
    EXPECT_EQ(log, std::vector<std::string>{"focus"});
}
