/*
 * Follows popups from registration through waiting, opening and closing, and checks the order and
 * timing of each stage. Register only adds to a waiting list that is worked off as the world runs,
 * whereas Open and CloseNow act inside the call. PopupTest provides four popups, two panels and
 * helpers that run the world until a condition holds. AsyncPopupTest adds a popup whose content
 * takes time to prepare and the loading overlay shown meanwhile.
 */
#include <gtest/gtest.h>

#include <map>

#include "NavFixture.h"
#include "navigation/AsyncPopupView.h"
#include "navigation/CommonContentTypes.h"
#include "platform/ui/Canvas.h"

using namespace ZaltroNavigation;
using namespace ZaltroNavigation::Models;
using NavTesting::EventTrace;

namespace {
struct Popup : PopupView {
    std::vector<std::any> restores;
    // Keeps the arguments before forwarding them, so a test can check both that a restore came and
    // what it carried.
    void Restore(const std::any& args) override {
        restores.push_back(args);
        PopupView::Restore(args);
    }
};
struct Panel : PanelView {};

// A panel that plays animations until told they are over.
struct AnimatedPanel : PanelView, IPanelAnimationsHandler {
    bool finished = false;
    Engine::Event<bool> finishedEvent;
    Engine::Event<bool>& AllAnimationsFinished() override { return finishedEvent; }
    bool IsAnimationsFinished() const override { return finished; }
    void Finish() {
        // The flag is set before the event is raised, so a listener that asks IsAnimationsFinished
        // from inside the event already gets true.
        finished = true;
        finishedEvent.Raise(false);
    }
};

// Content that takes `seconds` of real time to prepare.
struct SlowPopup : AsyncPopupView {
    float seconds = 5.f;
    bool prepared = false;
    int shown = 0;
    Engine::Routine InitializeContent() override {
        // prepared is set only after this wait. If it is still false once that time has passed,
        // the routine was stopped on the way.
        co_yield Engine::WaitForSecondsRealtime(seconds);
        prepared = true;
    }
};
} // namespace

class PopupTest : public NavTesting::NavTest {
protected:
    PopupTest() {
        for (const char* ct : {"A", "B", "C", "P"}) views[ct] = Define<Popup>(popups, ct);
        Define<Panel>(panels, "Menu");
        Define<Panel>(panels, "Game");
        // The manager's canvas order is the base for the order of its popups: 10 here gives 15 for
        // the first popup.
        popups->gameObject()->AddComponent<Engine::Canvas>()->SetSortingOrder(10);
        trace.Attach(*popups);
        // The line goes into the same list as the manager's events, so its place among them is
        // checked too.
        popups->AllPopupsClosed.Subscribe([this] { trace.lines.push_back("AllClosed"); });
    }
    // Runs the world until the popup is the active one and returns false on timeout. Callers
    // assert the result, so a popup that does not come ends the test instead of hanging it.
    bool WaitActive(const std::string& contentType, double timeout = 2.0) {
        return world.RunUntil([&] { return popups->CompareActiveContentType(contentType); }, timeout);
    }
    bool WaitIdle(double timeout = 2.0) {
        return world.RunUntil([&] { return popups->ActiveView() == nullptr; }, timeout);
    }
    // Names the popups that are held back while the given panel is active. Set it before the popup
    // is registered.
    void Blacklist(const std::string& panel, std::vector<std::string> popupTypes) {
        popups->_panelBlackListDictionary.Set(panel, ListContainer(std::move(popupTypes)));
    }
    std::map<std::string, Popup*> views;
    EventTrace trace;
};

TEST_F(PopupTest, QueuedPopupsOpenOneAfterAnotherOnePhysicsStepApart) {
    // -1 marks an event that has not happened yet; the checks on allClosed rely on it.
    double closedA = -1, openingB = -1, closedB = -1, allClosed = -1;
    // Any type other than A is counted as B, which holds here because only these two are
    // registered.
    popups->Closed.Subscribe([&](std::string ct) { (ct == "A" ? closedA : closedB) = Now(); });
    popups->Opening.Subscribe([&](std::string ct) { if (ct == "B") openingB = Now(); });
    popups->AllPopupsClosed.Subscribe([&] { allClosed = Now(); });

    popups->Register("A", NavigationType::Queue);
    popups->Register("B", NavigationType::Queue);
    EXPECT_EQ(popups->ActiveView(), nullptr); // never inside the call
    world.Step();
    EXPECT_TRUE(popups->CompareActiveContentType("A"));
    EXPECT_EQ(popups->CurrentOrder(), 15); // the manager's canvas order + 5
    EXPECT_EQ(std::static_pointer_cast<PopupParams>(views["A"]->Params())->SortingOrder, 15);
    world.RunFor(0.5); // opening animation
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"Opening:A", "Changed:A", "Opened:A"}));
    EXPECT_FLOAT_EQ(views["A"]->transform()->localScale().x, 1.f);
    EXPECT_TRUE(popups->ExistsInQueue("B"));

    popups->Close();
    ASSERT_TRUE(WaitActive("B"));
    EXPECT_FALSE(views["A"]->gameObject()->activeSelf());
    EXPECT_FLOAT_EQ(views["A"]->transform()->localScale().x, PopupView::ClosedScale);
    const double step = Engine::Time::fixedDeltaTime();
    // The opening may not come before a full physics step after A closed, with 1e-6 left for
    // rounding. The upper bound allows three more frames, since openings can only fall on frames.
    EXPECT_GE(openingB - closedA, step - 1e-6);
    EXPECT_LE(openingB - closedA, step + 3 * world.frameDt());
    // B was still waiting when A closed, so AllPopupsClosed must not have been raised between
    // them.
    EXPECT_LT(allClosed, 0); // the screen was never free with nothing waiting

    world.RunFor(0.5);
    popups->Close();
    ASSERT_TRUE(world.RunUntil([&] { return allClosed > 0; }, 2.0));
    // With nothing left to wait for, the all-closed event comes after the same one-step gap that
    // an opening would have had.
    EXPECT_GE(allClosed - closedB, step - 1e-6);
    EXPECT_LE(allClosed - closedB, step + 3 * world.frameDt());
}

TEST_F(PopupTest, StackEntryOpensRightAfterTheActivePopupBeforeQueuedOnes) {
    popups->Register("A", NavigationType::Queue);
    ASSERT_TRUE(WaitActive("A"));
    popups->Register("C", NavigationType::Queue);
    // B is registered after C but goes to the front of the waiting list. It does not interrupt A,
    // which is still active after 0.5 s.
    popups->Register("B", NavigationType::Stack);
    world.RunFor(0.5);
    EXPECT_TRUE(popups->CompareActiveContentType("A"));

    std::vector<std::string> order;
    // Subscribed after A has opened, so the list holds only the popups that follow it.
    popups->Opening.Subscribe([&](std::string ct) { order.push_back(ct); });
    popups->Close();
    ASSERT_TRUE(WaitActive("B"));
    world.RunFor(0.5);
    popups->Close();
    ASSERT_TRUE(WaitActive("C"));
    EXPECT_EQ(order, (std::vector<std::string>{"B", "C"}));
    EXPECT_TRUE(popups->IsQueueStackEmpty());
}

TEST_F(PopupTest, BlacklistedPopupSleepsUntilTheNextPanelStartsOpening) {
    Blacklist("Menu", {"P"});
    panels->Open("Menu");
    auto params = std::make_shared<PopupParams>("P", NavigationType::Queue);
    popups->Register(params);
    EXPECT_EQ(params->NavigationType, NavigationType::Stack); // held back: moved to the front
    // A whole second without an opening shows that the popup is held, not merely delayed.
    world.RunFor(1.0);
    EXPECT_EQ(popups->ActiveView(), nullptr);
    EXPECT_TRUE(popups->ExistsInQueue("P"));

    // Game has no blacklist, so P may open once the change to it begins. The params were altered
    // by Register itself, from Queue to Stack.
    panels->ChangePanel("Game");
    ASSERT_TRUE(WaitActive("P", 0.5));
    EXPECT_TRUE(panels->CompareActiveContentType("Game"));
}

TEST_F(PopupTest, ForceShowOpensOverTheBlacklist) {
    Blacklist("Menu", {"P"});
    panels->Open("Menu");
    // The last argument forces the popup through the same blacklist that holds it in the test
    // above.
    popups->Register(std::make_shared<PopupParams>("P", NavigationType::Queue, true));
    world.Step();
    EXPECT_TRUE(popups->CompareActiveContentType("P"));
}

TEST_F(PopupTest, ShouldOpenPopupFalseHoldsEvenForceShow) {
    // This flag ranks above the force argument: even a forced popup stays in the waiting list
    // while it is false.
    popups->ShouldOpenPopup = false;
    popups->Register(std::make_shared<PopupParams>("P", NavigationType::Queue, true));
    world.RunFor(0.5);
    EXPECT_EQ(popups->ActiveView(), nullptr);

    // The routine polls at the end of every frame and opens at the end of the frame after a true
    // poll: set between frames, the next poll is at the end of the next frame.
    popups->ShouldOpenPopup = true;
    world.Step();
    EXPECT_EQ(popups->ActiveView(), nullptr);
    world.Step();
    EXPECT_TRUE(popups->CompareActiveContentType("P"));
}

TEST_F(PopupTest, NoDuplicateTypesAreDiscardedWhileWaitingOrOpen) {
    popups->_noDuplicateList = ListContainer({"P"});
    int incoming = 0;
    popups->IncomingPopupScreen.Subscribe([&] { ++incoming; });
    // Keeps the first P in the waiting list, so the second one meets it there instead of an open
    // popup.
    popups->ShouldOpenPopup = false;
    popups->Register("P");
    popups->Register("P");
    EXPECT_EQ(log.Count(Engine::LogType::Error, "[PopupManager] : Same content with type P exists in queue. Discarding..."), 1);
    EXPECT_EQ(popups->WaitingList().Count(), 1u);
    // The discarded registration must not announce an incoming popup, so two calls give one event.
    EXPECT_EQ(incoming, 1);

    popups->ShouldOpenPopup = true;
    ASSERT_TRUE(WaitActive("P"));
    popups->Register("P"); // the open one counts too
    // The count includes the message from before: one for P while waiting and one for P while
    // open.
    EXPECT_EQ(log.Count("Same content with type P"), 2);
    popups->Register("A");
    popups->Register("A"); // not listed: both kept
    // P is open and no longer in the waiting list, so the two entries are both A.
    EXPECT_EQ(popups->WaitingList().Count(), 2u);
}

TEST_F(PopupTest, ClosingAnotherTypeWarnsAndKeepsTheActivePopup) {
    popups->Open("A");
    popups->Close("X");
    popups->CloseNow("X");
    EXPECT_EQ(log.Count(Engine::LogType::Warning, "[PopupManager] : Popup is NOT active: X"), 2);
    // Long enough for a closing animation to end, so a close started in error would show in the
    // next check.
    world.RunFor(0.5);
    EXPECT_TRUE(popups->CompareActiveContentType("A"));

    popups->CloseNow("A");
    EXPECT_TRUE(log.Contains("[PopupManager] [Close]: Closing active view Now!"));
    EXPECT_EQ(popups->ActiveView(), nullptr); // no animation
    EXPECT_FALSE(views["A"]->gameObject()->activeSelf());
}

TEST_F(PopupTest, RestoreReopensWithTheLastParameters) {
    // A is defined but has not been opened, so there are no parameters to reuse and the call
    // returns false. A type that is not defined at all throws instead.
    EXPECT_FALSE(popups->Restore("A", 1));
    EXPECT_EQ(log.Count(Engine::LogType::Error, "ATTEMPTED TO RESTORE A POPUP NEVER OPENED BEFORE! THIS IS NOT ALLOWED!"), 1);
    EXPECT_THROW(popups->Restore("Undefined"), std::out_of_range);

    auto params = std::make_shared<PopupParams>("A");
    popups->Register(params);
    ASSERT_TRUE(WaitActive("A"));
    popups->CloseNow();
    world.RunFor(0.1);

    // True only means that the restore was accepted; the popup opens later, and the argument
    // reaches the view's Restore as a std::any.
    EXPECT_TRUE(popups->Restore("A", 42));
    ASSERT_TRUE(WaitActive("A"));
    ASSERT_EQ(views["A"]->restores.size(), 1u);
    EXPECT_EQ(std::any_cast<int>(views["A"]->restores[0]), 42);
    // Compares pointers: the restored popup gets the very object it was first registered with, not
    // a copy.
    EXPECT_EQ(popups->ActiveParams(), params);
    EXPECT_TRUE(views["A"]->gameObject()->activeSelf());
}

TEST_F(PopupTest, WaitsForThePanelsAnimations) {
    auto* animated = Define<AnimatedPanel>(panels, "Animated");
    panels->Open("Animated");
    popups->Register("A");
    world.RunFor(0.5);
    EXPECT_EQ(popups->ActiveView(), nullptr);
    // The popup was held back by the panel's unfinished animations, so it must appear soon after
    // they are reported as over.
    animated->Finish();
    ASSERT_TRUE(WaitActive("A", 0.1));
}

class AsyncPopupTest : public NavTesting::NavTest {
protected:
    AsyncPopupTest() {
        popup = Define<SlowPopup>(popups, "Slow");
        loading = Define<OverlayView>(overlays, CommonContentTypes::LoadingOverlay);
        // The manager makes the popup active while its content is still loading. The view's own
        // Opening event, not ActiveView, tells when it is shown.
        popup->Opening.Subscribe([this] { ++popupShown; });
    }
    SlowPopup* popup = nullptr;
    OverlayView* loading = nullptr;
    int popupShown = 0;
};

TEST_F(AsyncPopupTest, TimesOutClosesTheLoadingOverlayAndNeverShows) {
    // The content needs 5 s but the parameters allow 2 s, so the time limit has to win.
    popup->seconds = 5.f;
    bool closed = false;
    auto params = std::make_shared<AsyncPopupParams>("Slow", 2);
    params->CloseCallback = [&](bool) { closed = true; };
    popups->Register(params);
    world.Step();
    ASSERT_TRUE(popups->CompareActiveContentType("Slow"));
    EXPECT_TRUE(overlays->CompareActiveContentType(CommonContentTypes::LoadingOverlay));
    // Already the active popup for the manager, yet its object stays hidden behind the loading
    // overlay.
    EXPECT_FALSE(popup->gameObject()->activeSelf());

    // Just short of the 2 s limit; the overlay must then go within the next 0.5 s.
    world.RunFor(1.8);
    EXPECT_TRUE(overlays->CompareActiveContentType(CommonContentTypes::LoadingOverlay));
    EXPECT_FALSE(closed);
    ASSERT_TRUE(world.RunUntil([&] { return overlays->ActiveView() == nullptr; }, 0.5));
    EXPECT_TRUE(log.Contains("[AsyncPopupView] : Waiting timer has finished. Closing popup!"));
    ASSERT_TRUE(world.RunUntil([&] { return closed; }, 0.5));
    EXPECT_EQ(popups->ActiveView(), nullptr);

    // At least 5.8 s have now passed in total, more than the 5 s the content needs, so a routine
    // still running would have set prepared.
    world.RunFor(4.0);
    EXPECT_FALSE(popup->prepared); // the content routine was stopped
    EXPECT_EQ(popupShown, 0);
    EXPECT_FALSE(popup->gameObject()->activeSelf());
}

TEST_F(AsyncPopupTest, ShowsAfterTheContentAndTheLoadingOverlayAreDone) {
    popup->seconds = 0.5f;
    auto* button = NavTesting::MakeButton(world, popup->gameObject());
    popup->CloseButton = Engine::Ref<Engine::Button>(button);
    popups->Register(std::make_shared<PopupParams>("Slow")); // plain parameters are converted
    world.Step();
    ASSERT_TRUE(popup->PopupParams);
    // The conversion fills in defaults: the loading overlay is shown, and -1 sets no time limit.
    EXPECT_TRUE(popup->PopupParams->ShowLoadingOverlay);
    EXPECT_EQ(popup->PopupParams->WaitTimeInSeconds, -1);

    // Still inside the 0.5 s the content takes, so nothing may be shown yet.
    world.RunFor(0.4);
    EXPECT_EQ(popupShown, 0);
    popup->CloseButtonClicked(); // not opened yet: ignored
    // The popup still comes up, which shows that the click above did not close it.
    ASSERT_TRUE(world.RunUntil([&] { return popupShown == 1; }, 0.5));
    EXPECT_TRUE(popup->prepared);
    EXPECT_EQ(overlays->ActiveView(), nullptr);
    // Opening has begun but the animation is still running; the button appears only once
    // PopupOpened is true.
    EXPECT_FALSE(button->gameObject()->activeSelf());
    ASSERT_TRUE(world.RunUntil([&] { return popup->PopupOpened(); }, 1.0));
    EXPECT_TRUE(button->gameObject()->activeSelf());
    world.RunFor(5.0); // no time limit
    EXPECT_TRUE(popups->CompareActiveContentType("Slow"));
    NavTesting::Click(*button);
    ASSERT_TRUE(world.RunUntil([&] { return popups->ActiveView() == nullptr; }, 1.0));
}
