/*
 * Checks how panels open, change, report events and answer the back button. Open acts inside the
 * call, while ChangePanel closes the active panel at once and opens the next one after a short
 * gap. The tests therefore count frames or run the world past that gap before they look at the new
 * panel. RecordingPanel counts how often each view is opened, and the trace keeps the manager's
 * events in order.
 */
#include <gtest/gtest.h>

#include "NavFixture.h"
#include "navigation/CommonContentTypes.h"
#include "platform/core/Runtime.h"
#include "platform/input/Input.h"

#include <limits>

using namespace ZaltroNavigation;
using namespace ZaltroNavigation::Models;
using NavTesting::EventTrace;

namespace {
// A panel that records how it was opened.
struct RecordingPanel : PanelView {
    int opens = 0, firstOpens = 0;
    void OnFirstOpen() override { ++firstOpens; }
    // Counts first and then forwards to the base class, so the panel still opens normally.
    void Open(std::shared_ptr<PanelParams> p) override {
        ++opens;
        PanelView::Open(std::move(p));
    }
    using PanelView::Parameters;
};
struct ClosablePopup : PopupView {};
} // namespace

class PanelTest : public NavTesting::NavTest {
protected:
    // Frames of 0.005 s put four frames into the 0.02 s gap, fine enough to check both sides of
    // it.
    PanelTest() : NavTest(0.005) {
        a = Define<RecordingPanel>(panels, "A");
        b = Define<RecordingPanel>(panels, "B");
        menu = Define<RecordingPanel>(panels, CommonContentTypes::MainMenuPanel);
        trace.Attach(*panels);
    }
    RecordingPanel *a, *b, *menu;
    EventTrace trace;
};

TEST_F(PanelTest, OpenActivatesWithoutOpenedAndRefusesASecondPanel) {
    auto params = std::make_shared<PanelParams>("A");
    bool openCallback = false;
    params->OpenCallback = [&] { openCallback = true; };
    EXPECT_EQ(panels->Open(params), a);
    EXPECT_TRUE(a->gameObject()->activeSelf());
    EXPECT_EQ(panels->ActivePanelView(), a);
    EXPECT_EQ(panels->ActiveParams(), params);
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"Opening:A", "Changed:A"}));
    EXPECT_FALSE(openCallback); // panels never report Opened
    EXPECT_FALSE(log.Contains("Opening Panel: A")); // debug lines are below the manager's level

    // A second panel is refused, not swapped in: Open returns null, logs one error and leaves A
    // active.
    EXPECT_EQ(panels->Open("B"), nullptr);
    EXPECT_EQ(log.Count(Engine::LogType::Error, "[PanelManager] : A is ALREADY opened. Close it or use ChangePanel"), 1);
    EXPECT_EQ(panels->ActivePanelView(), a);
    EXPECT_FALSE(b->gameObject()->activeSelf());
}

TEST_F(PanelTest, ChangePanelClosesNowAndOpensOnePhysicsStepLater) {
    panels->Open("A");
    // closeSuccess starts as true, so the false seen later must have come through the callback
    // from the view's IsSuccess.
    bool closeCallback = false, closeSuccess = true;
    a->IsSuccess = false;
    a->CloseCallback = [&](bool ok) { closeCallback = true; closeSuccess = ok; };
    trace.lines.clear();

    panels->ChangePanel("B");
    EXPECT_FALSE(a->gameObject()->activeSelf());
    EXPECT_TRUE(closeCallback);
    EXPECT_FALSE(closeSuccess);
    EXPECT_EQ(panels->PreviousPanelView.Get(), a);
    EXPECT_EQ(panels->ActivePanelView(), nullptr);
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"Closing:A", "Closed:A"}));

    // 0.02 s of real time later, not earlier (frames of 0.005 s).
    world.Step(3);
    EXPECT_EQ(b->opens, 0);
    // Three frames make 0.015 s, still inside the gap. Two more make 0.025 s, just past it, so B
    // must have opened by then.
    world.Step(2);
    EXPECT_EQ(b->opens, 1);
    EXPECT_EQ(panels->ActivePanelView(), b);
    panels->ChangePanel("A");
    world.RunFor(0.05);
    EXPECT_EQ(a->opens, 2);
    EXPECT_EQ(a->firstOpens, 1); // one-time set-up of a persistent view
    panels->ChangePanel("B");
    world.RunFor(0.05);
    EXPECT_EQ(trace.lines.back(), "Changed:B");

    // The same panel again: nothing.
    trace.lines.clear();
    panels->ChangePanel("B");
    // Ten frames are 0.05 s, more than the gap, so a pending opening would have shown up by now.
    world.Step(10);
    EXPECT_TRUE(trace.lines.empty());
    EXPECT_EQ(b->opens, 2);
}

TEST_F(PanelTest, ChangePanelDuringTheGapOpensAtOnceAndThePendingOpenFails) {
    panels->Open("A");
    panels->ChangePanel("B");
    panels->ChangePanel(CommonContentTypes::MainMenuPanel); // nothing open: at once
    EXPECT_EQ(panels->ActivePanelView(), menu);
    // When the gap ends, the pending opening of B finds the menu active and is refused like any
    // second panel, which gives the one error counted below.
    world.RunFor(0.05);
    EXPECT_EQ(panels->ActivePanelView(), menu);
    EXPECT_EQ(log.Count(Engine::LogType::Error, "MainMenuPanel is ALREADY opened."), 1);
}

TEST_F(PanelTest, GetParametersIsAnIndependentCopy) {
    auto params = std::make_shared<PanelParams>("A");
    int closes = 0;
    params->CloseCallback = [&](bool) { ++closes; };
    panels->Open(params);
    auto copy = a->GetParameters();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, params);
    EXPECT_EQ(copy->ContentType, "A");
    // Changing a field of the copy must not reach the parameters the open view still holds.
    copy->ContentType = "Changed";
    EXPECT_EQ(a->Parameters()->ContentType, "A");
    copy->CloseCallback(true); // callbacks are shared
    EXPECT_EQ(closes, 1);
}

TEST_F(PanelTest, BackButtonGoesToMainMenuThenQuitsOnADoublePress) {
    panels->Open("A");
    Nav::HandleEscapeButton();
    world.RunFor(0.05);
    ASSERT_EQ(panels->ActivePanelView(), menu);

    Nav::HandleEscapeButton();
    const int64_t first = Nav::LastQuitRequested();
    // Presses fall at about 0, 1.5 and 2.0 s. The second comes too long after the first and only
    // restarts the window; the third follows it by 0.5 s and quits.
    world.RunFor(1.5);
    Nav::HandleEscapeButton(); // too late: records a new time instead of quitting
    EXPECT_FALSE(world.runtime().quitRequested());
    EXPECT_GT(Nav::LastQuitRequested(), first);
    world.RunFor(0.5);
    Nav::HandleEscapeButton();
    EXPECT_TRUE(world.runtime().quitRequested());
}

TEST_F(PanelTest, BackButtonClosesAClosablePopupAndRecordsAQuitRequest) {
    panels->Open(CommonContentTypes::MainMenuPanel);
    auto* popup = Define<ClosablePopup>(popups, "P");
    popup->CloseButton = Engine::Ref<Engine::Button>(NavTesting::MakeButton(world, popup->gameObject()));
    ASSERT_NE(popups->Open("P"), nullptr);
    // Gives the popup time to finish its opening animation before the back button is pressed.
    world.RunFor(0.5);

    Nav::HandleEscapeButton();
    // Any other value than the lowest int64 shows that the press which closes the popup has
    // recorded a quit time as well.
    EXPECT_NE(Nav::LastQuitRequested(), std::numeric_limits<int64_t>::min());
    EXPECT_TRUE(world.RunUntil([&] { return popups->ActiveView() == nullptr; }, 1.0));
    EXPECT_FALSE(popup->gameObject()->activeSelf());
    EXPECT_EQ(panels->ActivePanelView(), menu);
}

TEST_F(PanelTest, EscapeKeyIsRoutedToTheBackButton) {
    panels->Open("A");
    world.Create("Back")->AddComponent<BackButtonRouter>();
    // The key is fed before the step so that this frame sees it go down, and released before the
    // longer run so that it counts as one press.
    Engine::Input::FeedKey(Engine::KeyCode::Escape, true);
    world.Step();
    Engine::Input::FeedKey(Engine::KeyCode::Escape, false);
    world.RunFor(0.05);
    EXPECT_EQ(panels->ActivePanelView(), menu);
}
