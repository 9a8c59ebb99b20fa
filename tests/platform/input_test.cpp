/*
 * Checks key, pointer and screen state, all of it held in statics and tied to a TestWorld run. Fed
 * keys become visible when the world steps to its next frame, while scripted pointers queue
 * actions that are taken without a step. Screen values set inside a run end with it; those set
 * outside a run are what the next run starts from.
 */
#include <gtest/gtest.h>

#include "platform/input/Input.h"
#include "platform/input/Screen.h"
#include "support/TestWorld.h"

using namespace Engine;
using Engine::Testing::TestWorld;

TEST(Input, KeysAreSeenForOneFrameAndHeldUntilReleased) {
    TestWorld w;
    Input::FeedKey(KeyCode::Space, true);
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Space)) << "seen from the next frame on";
    w.Step();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Space));
    EXPECT_TRUE(Input::GetKey(KeyCode::Space));
    // Nothing was fed for this frame: the down edge must clear while the key stays held until its
    // release is fed.
    w.Step();
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Space));
    EXPECT_TRUE(Input::GetKey(KeyCode::Space));
    Input::FeedKey(KeyCode::Space, false);
    w.Step();
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Space));
    EXPECT_FALSE(Input::GetKey(KeyCode::Space));
}

TEST(Input, MultiTouchSwitchAndScriptedPointer) {
    TestWorld w;
    EXPECT_TRUE(Input::multiTouchEnabled());
    // Switched off before the presses, so the second pointer's press arrives while one finger is
    // already down.
    Input::SetMultiTouchEnabled(false);
    ScriptedPointer first(0), second(1);
    first.PressAt({10, 20});
    second.PressAt({30, 40});
    first.DragTo({15, 25});
    auto actions = Input::TakePointerActions();
    // The two actions are the first pointer's press and its drag to (15, 25); the press at (30,
    // 40) leaves no trace.
    ASSERT_EQ(actions.size(), 2u) << "the second finger is ignored";
    EXPECT_EQ(actions[0].kind, PointerAction::Kind::Down);
    EXPECT_EQ(actions[1].position, Vector2(15, 25));
    EXPECT_EQ(Input::touchCount(), 1);
    first.Release();
    EXPECT_EQ(Input::TakePointerActions().back().kind, PointerAction::Kind::Up);
    EXPECT_EQ(Input::touchCount(), 0);
}

TEST(Screen, SizeDpiAndResetBetweenRuns) {
    {
        TestWorld w;
        EXPECT_EQ(Screen::width(), 540);
        EXPECT_EQ(Screen::height(), 960);
        EXPECT_FLOAT_EQ(Screen::dpi(), 96.f);
        std::vector<std::pair<int, int>> seen;
        Screen::ResolutionChanged().Subscribe([&](int a, int b) { seen.emplace_back(a, b); });
        Screen::SetResolution(720, 1280);
        Screen::SetResolution(720, 1280); // no change, no event
        Screen::SetDpi(400);
        // One event in total: neither the repeated size nor the dpi change may raise another.
        EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{720, 1280}}));
        EXPECT_FLOAT_EQ(Screen::dpi(), 400.f);
    }
    TestWorld w;
    EXPECT_EQ(Screen::width(), 540) << "a run's changes end with it";
    EXPECT_FLOAT_EQ(Screen::dpi(), 96.f);
}

TEST(Screen, TheDisplayReportedOutsideARunIsWhereEveryRunStarts) {
    // A host without a window reports its size before the run, as a window does when it opens.
    Screen::ReportSize(720, 1280);
    Screen::SetDpi(200);
    int runEvents = 0;
    {
        TestWorld w;
        EXPECT_EQ(Screen::width(), 720);
        EXPECT_EQ(Screen::height(), 1280);
        EXPECT_FLOAT_EQ(Screen::dpi(), 200.f);
        Screen::ResolutionChanged().Subscribe([&](int, int) { ++runEvents; });
        // The size, dpi and full-screen changes belong to this run alone and must not alter the
        // display values reported before it.
        Screen::SetResolution(360, 640, true);
        Screen::SetDpi(400);
        EXPECT_TRUE(Screen::fullScreen());
        EXPECT_EQ(runEvents, 1);
    }
    EXPECT_EQ(Screen::width(), 720) << "outside a run: the display";
    EXPECT_FLOAT_EQ(Screen::dpi(), 200.f);
    EXPECT_FALSE(Screen::fullScreen());
    {
        TestWorld w;
        EXPECT_EQ(Screen::width(), 720) << "the next run starts from the display, not the last run's";
        EXPECT_FLOAT_EQ(Screen::dpi(), 200.f);
        EXPECT_FALSE(Screen::fullScreen());
        // Changes the size while the new run has no listener of its own; a count of 2 would mean
        // the first run's listener was still called.
        Screen::ReportSize(100, 100);
        EXPECT_EQ(runEvents, 1) << "the last run's listeners ended with it";
    }
    // Values set outside a run last for the whole process, so they are put back; otherwise tests
    // that expect 540 by 960 at 96 dpi would fail when run later.
    Screen::ReportSize(Screen::DefaultWidth, Screen::DefaultHeight);
    Screen::SetDpi(Screen::DefaultDpi);
}
