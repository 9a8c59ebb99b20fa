/*
 * Drives the overlay manager and the dimming background through a simulated world and checks event
 * order, active flags, scales and parents. OverlayTest puts two overlays into one manager and
 * reads its events as "Event:Type" lines from a trace. BlackenTest builds a small hierarchy by
 * hand, stores it in the BlackenManager fields and calls Setup before a view opens. Effects that
 * belong to a call are checked right after it, while animated or delayed ones are checked after
 * the world has run for a bounded time.
 */
#include <gtest/gtest.h>

#include "NavFixture.h"
#include "navigation/BlackenManager.h"
#include "navigation/CommonContentTypes.h"
#include "platform/ui/Graphic.h"

using namespace ZaltroNavigation;
using namespace ZaltroNavigation::Models;
using NavTesting::EventTrace;

namespace {
struct Overlay : OverlayView {};
struct Popup : PopupView {};
} // namespace

class OverlayTest : public NavTesting::NavTest {
protected:
    // The button and the spinner are children of the loading overlay, and the view's close fields
    // are filled by hand. The tests read activeSelf, an object's own flag, so a hidden button can
    // be told apart from a hidden overlay above it.
    OverlayTest() {
        loading = Define<Overlay>(overlays, CommonContentTypes::LoadingOverlay);
        other = Define<Overlay>(overlays, "Other");
        button = NavTesting::MakeButton(world, loading->gameObject());
        loading->CloseButton = Engine::Ref<Engine::Button>(button);
        element = world.Create("Spinner", loading->transform());
        loading->_closeButtonElements.push_back(Engine::Ref<Engine::GameObject>(element));
        trace.Attach(*overlays);
    }
    Overlay *loading, *other;
    Engine::Button* button;
    Engine::GameObject* element;
    EventTrace trace;
};

TEST_F(OverlayTest, WithoutAnimationOpenedAndCloseButtonComeInTheCall) {
    int viewOpened = 0;
    loading->Opened.Subscribe([&] { ++viewOpened; });
    // The false argument turns the animation off, so all three events and the view's own Opened
    // have been raised when Open returns, with no world step in between.
    ASSERT_EQ(overlays->Open(std::make_shared<LoadingOverlayParams>(false)), loading);
    EXPECT_EQ(viewOpened, 1);
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"Opening:LoadingOverlay", "Changed:LoadingOverlay", "Opened:LoadingOverlay"}));
    EXPECT_TRUE(button->gameObject()->activeSelf());
    EXPECT_TRUE(element->activeSelf());
    EXPECT_EQ(overlays->ActiveOverlayView(), loading);

    NavTesting::Click(*button);
    EXPECT_EQ(overlays->ActiveView(), nullptr); // no animation: closed in the click
    EXPECT_FALSE(loading->gameObject()->activeSelf());
    EXPECT_EQ(overlays->PreviousOverlayView.Get(), loading);
    EXPECT_EQ(trace.lines.back(), "Closed:LoadingOverlay");
}

TEST_F(OverlayTest, AnimatedOpeningAndClosingScaleTheView) {
    // Opening by type alone runs the animation: the view starts at ClosedScale and the close
    // button stays hidden until Opened.
    overlays->Open(CommonContentTypes::LoadingOverlay);
    EXPECT_FLOAT_EQ(loading->transform()->localScale().x, OverlayView::ClosedScale);
    EXPECT_FALSE(button->gameObject()->activeSelf());
    world.RunFor(0.2);
    EXPECT_EQ(trace.lines.back(), "Changed:LoadingOverlay"); // still opening
    // Together with the 0.2 s already run, this bounds the opening: Opened must come later than
    // 0.2 s and no later than about 0.4 s after Open.
    ASSERT_TRUE(world.RunUntil([&] { return trace.lines.back() == "Opened:LoadingOverlay"; }, 0.2));
    EXPECT_FLOAT_EQ(loading->transform()->localScale().x, 1.f);
    EXPECT_TRUE(button->gameObject()->activeSelf());

    // The close button goes away at once, but the view object must stay active while it scales
    // down. The checks below place the end of that between 0.1 s and about 0.3 s.
    overlays->Close();
    EXPECT_FALSE(button->gameObject()->activeSelf());
    EXPECT_TRUE(loading->gameObject()->activeSelf());
    world.RunFor(0.1);
    EXPECT_TRUE(loading->gameObject()->activeSelf());
    ASSERT_TRUE(world.RunUntil([&] { return overlays->ActiveView() == nullptr; }, 0.2));
    EXPECT_FALSE(loading->gameObject()->activeSelf());
    EXPECT_FLOAT_EQ(loading->transform()->localScale().x, OverlayView::ClosedScale);
}

TEST_F(OverlayTest, OpeningByTypeOverAnActiveOverlayIsRefused) {
    overlays->Open("Other");
    // A refused opening returns null and leaves the active overlay as it was.
    EXPECT_EQ(overlays->Open(CommonContentTypes::LoadingOverlay), nullptr);
    EXPECT_EQ(log.Count(Engine::LogType::Error,
                        "[ContentManagerBase] : Can NOT open LoadingOverlay overlay because Other is ALREADY active!"),
              1);
    EXPECT_EQ(overlays->ActiveOverlayView(), other);
    // With parameters there is no check: the new overlay becomes the active one.
    EXPECT_EQ(overlays->Open(std::make_shared<OverlayParams>(CommonContentTypes::LoadingOverlay)), loading);
    EXPECT_EQ(overlays->ActiveOverlayView(), loading);
}

TEST_F(OverlayTest, CloseButtonWithoutAnOverlayLogsAnError) {
    overlays->CloseButtonClicked();
    EXPECT_EQ(log.Count(Engine::LogType::Error, "[ContentManagerBase] : ActivePopupView is NULL!"), 1);
}

// The dimming background and lifted elements.
class BlackenTest : public NavTesting::NavTest {
protected:
    BlackenTest() {
        // PopupContent is created before the background, so the background starts at sibling index
        // 1. An index of 0 later on therefore shows that it was really moved behind the other
        // children.
        popupRoot = world.Create("PopupRoot")->transform();
        overlayRoot = world.Create("OverlayRoot")->transform();
        world.Create("PopupContent", popupRoot);
        world.Create("OverlayContent", overlayRoot);
        background = world.Create("Background", popupRoot)->transform();
        background->gameObject()->SetActive(false);
        image = background->gameObject()->AddComponent<Engine::RawImage>();
        // Distinct channel values let a test tell a change of alpha alone from a replaced colour.
        // The alpha of 0.6 must be set before Setup, as it is the value expected back later.
        image->SetColor(Engine::Color(0.1f, 0.2f, 0.3f, 0.6f));

        hud = world.Create("Hud")->transform();
        world.Create("HudFirst", hud);
        coinBar = world.Create("CoinBar", hud)->transform();
        coinBar->SetPosition(Engine::Vector3(40, 900, 0));
        tutorialHand = world.Create("TutorialHand", hud)->transform();

        P = Define<Popup>(popups, "P");
        Q = Define<Popup>(popups, "Q");
        O = Define<OverlayView>(overlays, "O");

        blacken = world.Create("Blacken")->AddComponent<BlackenManager>();
        blacken->_popupRoot = Engine::Ref<Engine::Transform>(popupRoot);
        blacken->_overlayRoot = Engine::Ref<Engine::Transform>(overlayRoot);
        blacken->_backgroundObject = Engine::Ref<Engine::Transform>(background);
        blacken->_backgroundObjectImage = Engine::Ref<Engine::RawImage>(image);
        // The coin bar is listed for O and P, the hand for P only. Opening O thus matches one
        // entry, while opening P matches both and makes the list order matter.
        blacken->_nonBlockedObjects = {
            {Engine::Ref<Engine::Transform>(coinBar), {}, {"O", "P"}},
            {Engine::Ref<Engine::Transform>(tutorialHand), {}, {"P"}},
        };
        blacken->Setup();
    }
    // Reads only the active flag of the background, so it is also true when the image's alpha is
    // 0.
    bool Dimmed() const { return background->gameObject()->activeSelf(); }

    Engine::Transform *popupRoot, *overlayRoot, *background, *hud, *coinBar, *tutorialHand;
    Engine::RawImage* image;
    Popup *P, *Q;
    OverlayView* O;
    BlackenManager* blacken;
};

TEST_F(BlackenTest, BackgroundMovesToTheOverlayLayerAndBack) {
    popups->Register("P");
    // Register does not open the popup inside the call; one step lets the manager do it.
    world.Step();
    ASSERT_TRUE(popups->CompareActiveContentType("P"));
    EXPECT_TRUE(Dimmed());
    EXPECT_EQ(background->parent(), popupRoot);
    EXPECT_EQ(background->GetSiblingIndex(), 0);

    overlays->Open(std::make_shared<OverlayParams>("O", false, true, false));
    EXPECT_EQ(background->parent(), overlayRoot);
    EXPECT_EQ(background->GetSiblingIndex(), 0); // behind the overlay

    // P is still open underneath, so closing the overlay must hand the background back to the
    // popup layer instead of turning it off.
    overlays->Close();
    EXPECT_EQ(background->parent(), popupRoot); // P stays dimmed
    EXPECT_TRUE(Dimmed());

    popups->Close();
    ASSERT_TRUE(world.RunUntil([&] { return popups->ActiveView() == nullptr; }, 1.0));
    EXPECT_TRUE(Dimmed()); // only "all popups closed" turns it off on the popup side
    // The popup is gone before the manager reports that all popups are closed, so the dimming
    // outlasts it briefly. The wait is limited to 0.2 s.
    ASSERT_TRUE(world.RunUntil([&] { return !Dimmed(); }, 0.2));

    overlays->Open(std::make_shared<OverlayParams>("O", false, true, false));
    EXPECT_TRUE(Dimmed());
    overlays->Close();
    EXPECT_FALSE(Dimmed()); // no popup open
}

TEST_F(BlackenTest, TransparentPopupHidesTheDimmingUntilItCloses) {
    // The list is filled before Q opens. Only the alpha drops to 0; red and blue keep their
    // values, and CloseNow brings back 0.6 without a step.
    popups->_popupsWithTransparentBackground = {"Q"};
    popups->Open("Q");
    EXPECT_FLOAT_EQ(image->color().a, 0.f);
    EXPECT_FLOAT_EQ(image->color().r, 0.1f);
    EXPECT_FLOAT_EQ(image->color().b, 0.3f);
    popups->CloseNow();
    EXPECT_FLOAT_EQ(image->color().a, 0.6f);
    EXPECT_FLOAT_EQ(blacken->InitialAlphaValue(), 0.6f);
}

TEST_F(BlackenTest, ElementListedForAnOverlayIsLiftedWhileItIsShown) {
    const Engine::Vector3 onScreen = coinBar->position();
    overlays->Open(std::make_shared<OverlayParams>("O", false, true, false));
    EXPECT_EQ(coinBar->parent(), background);
    EXPECT_EQ(coinBar->position(), onScreen);
    // The hand lists P only, so it stays in the HUD while O is shown.
    EXPECT_EQ(tutorialHand->parent(), hud);

    overlays->Close();
    EXPECT_EQ(coinBar->parent(), hud);
    // Every element put back becomes its parent's first child, in list order.
    EXPECT_EQ(tutorialHand->GetSiblingIndex(), 0);
    // The coin bar is put at index 0 first, then the hand is put there and pushes it to 1.
    // HudFirst, which began at 0, ends up last. The hand was not lifted, yet it is moved too.
    EXPECT_EQ(coinBar->GetSiblingIndex(), 1);
    EXPECT_EQ(coinBar->position(), onScreen);
}

TEST_F(BlackenTest, OnlyTheFirstListedElementIsLiftedPerPass) {
    // Both entries list P, but the pass stops at the first match, so the hand stays where it was.
    popups->Open("P");
    EXPECT_EQ(coinBar->parent(), background);
    EXPECT_EQ(tutorialHand->parent(), hud);
    // An overlay takes precedence: only what it lists stays lifted.
    blacken->_nonBlockedObjects[0].ContentTypes = {"P"};
    blacken->_nonBlockedObjects[1].ContentTypes = {"O"};
    // P is still open and the coin bar still lists it, but the pass now looks at O. The coin bar
    // goes back to the HUD and the hand, the only entry for O, is lifted.
    overlays->Open(std::make_shared<OverlayParams>("O", false, true, false));
    EXPECT_EQ(coinBar->parent(), hud);
    EXPECT_EQ(tutorialHand->parent(), background);
}
