/*
 * Exercises the parts beneath the navigation managers: the double-ended StackQueue, the parameter
 * objects passed to openings, and the behaviour managers share through ContentManagerBase. The
 * first two need only plain values, while the manager tests define inactive views in a scene and
 * advance its clock by hand. Lookup by class needs a step after the definitions, since the index
 * is built on the first run. Refusals are observed through captured logs, recorded events or
 * exceptions.
 */
#include <gtest/gtest.h>

#include "NavFixture.h"
#include "navigation/CommonContentTypes.h"
#include "navigation/Models/StackQueue.h"

using namespace ZaltroNavigation;
using namespace ZaltroNavigation::Models;
using NavTesting::EventTrace;

namespace {
// Two separate classes, so that lookup by class can tell the views apart.
struct PanelA : PanelView {};
struct PanelB : PanelView {};
} // namespace

TEST(StackQueueTest, FrontAndBackOperations) {
    StackQueue<const char*> q;
    EXPECT_EQ(q.Pop(), nullptr);
    EXPECT_EQ(q.Dequeue(), nullptr);
    EXPECT_EQ(q.PeekStack(), nullptr);
    const char *a = "a", *b = "b", *c = "c";
    q.Push(a);
    q.Push(b);
    q.Enqueue(c);
    // Iteration runs from the top of the stack to the tail of the queue: pushing a then b gives b,
    // a, and enqueuing c adds it at the end.
    EXPECT_EQ(std::vector<const char*>(q.begin(), q.end()), (std::vector<const char*>{b, a, c}));
    EXPECT_EQ(q.PeekStack(), b);
    EXPECT_EQ(q.PeekQueue(), c);
    EXPECT_TRUE(q.CheckIfExists(a));
    EXPECT_EQ(q.Pop(), b);
    EXPECT_EQ(q.Dequeue(), c);
    EXPECT_EQ(q.Count(), 1u);
    // The first element of the vector becomes the top: from {3, 1, 2}, Pop takes 3 and Dequeue
    // takes 2.
    StackQueue<int> copy(std::vector<int>{3, 1, 2});
    EXPECT_EQ(copy.Pop(), 3);
    EXPECT_EQ(copy.Dequeue(), 2);
}

TEST(ContentParamsTest, PopupEqualityIsByContentType) {
    PopupParams a("P", NavigationType::Queue, false);
    PopupParams b("P", NavigationType::Stack, true);
    AsyncPopupParams async("P");
    PopupParams other("Q");
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(ParamsEqual(&a, &b));
    EXPECT_FALSE(ParamsEqual(&a, nullptr));
    EXPECT_FALSE(a == other);
    // Equal params must hash alike, so the hash cannot depend on the navigation type or force
    // flag, which differ here.
    EXPECT_EQ(a.Hash(), b.Hash());
    EXPECT_TRUE(a.Equals(&b));
    EXPECT_FALSE(a.Equals(&async)); // object-level equality also wants the same class
    EXPECT_TRUE(a.Equals(&a));
}

TEST(ContentParamsTest, ConstructionDefaults) {
    AsyncPopupParams defaults("X", 3, true, "");
    // An empty overlay name falls back to the default one; a given name is kept, as below.
    EXPECT_EQ(defaults.LoadingOverlayContentType, "LoadingOverlay");
    AsyncPopupParams custom("X", 3, false, "Spinner");
    EXPECT_EQ(custom.LoadingOverlayContentType, "Spinner");

    PopupParams plain("Y", NavigationType::Stack, true);
    plain.CloseCallback = [](bool) {};
    AsyncPopupParams converted(plain);
    EXPECT_EQ(converted.ContentType, "Y");
    EXPECT_EQ(converted.NavigationType, NavigationType::Stack);
    EXPECT_TRUE(converted.ForceShow);
    EXPECT_TRUE(converted.ShowLoadingOverlay);
    EXPECT_EQ(converted.WaitTimeInSeconds, -1);
    EXPECT_FALSE(converted.CloseCallback); // callbacks are not carried over

    LoadingOverlayParams loading(false);
    EXPECT_EQ(loading.ContentType, CommonContentTypes::LoadingOverlay);
    EXPECT_FALSE(loading.IgnoreCloseButton);
    EXPECT_TRUE(loading.ShowBackgroundImage);
    EXPECT_FALSE(loading.AnimationEnabled);
}

class ContentManagerTest : public NavTesting::NavTest {};

TEST_F(ContentManagerTest, RefusedOpeningsLogAndStayIdle) {
    Define<PanelA>(panels, "A");
    EventTrace trace;
    trace.Attach(*panels);
    // Null params and an unknown name each log their own error and return null, without raising an
    // event.
    EXPECT_EQ(panels->Open(std::shared_ptr<PanelParams>()), nullptr);
    EXPECT_EQ(log.Count(Engine::LogType::Error, "[PanelManager] : Content Params could NOT be found!"), 1);
    EXPECT_EQ(panels->Open("Nope"), nullptr);
    EXPECT_EQ(log.Count(Engine::LogType::Error, "Content Definition could NOT be found!"), 1);
    EXPECT_TRUE(trace.lines.empty());
    EXPECT_EQ(panels->ActiveView(), nullptr);
}

TEST_F(ContentManagerTest, DefinitionsVariationsAndClassIndex) {
    auto* a = Define<PanelA>(panels, "A");
    auto* b = Define<PanelB>(panels, "B");
    // A second view for a defined content type keeps the first one.
    auto* extra = world.Create("Extra")->AddComponent<PanelB>();
    panels->AddDefinition("A", Engine::Ref<ContentBase>(extra));
    EXPECT_EQ(log.Count(Engine::LogType::Error, "A alreadys EXISTS in definitions!"), 1);
    EXPECT_EQ(panels->GetPanelView("A"), a);

    // An unknown variation is created with a warning, so the same view and name that were just
    // refused are accepted under Dark.
    panels->AddDefinition("A", Engine::Ref<ContentBase>(extra), "Dark");
    EXPECT_EQ(log.Count(Engine::LogType::Warning, "Variation Dark does not exist. Adding new."), 1);
    EXPECT_TRUE(panels->Variations.Get("Dark").ContainsKey("A"));
    EXPECT_EQ(panels->Definitions().Count(), 2u); // the selected variation stays "Default"

    world.Step(); // first run indexes view classes
    EXPECT_EQ(panels->GetDefinition<PanelA>(), a);
    EXPECT_EQ(panels->GetDefinition<PanelB>(), b);
    // The index holds exact classes: the shared base PanelView is not found, although both views
    // derive from it.
    EXPECT_THROW(panels->GetDefinition<PanelView>(), std::out_of_range);
    EXPECT_THROW(panels->GetPanelView("Nope"), std::invalid_argument);
    try {
        panels->GetPanelView("Nope");
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Content type Nope is not defined as a panel!");
    }
}

TEST_F(ContentManagerTest, CloseAndDoRunsNowWhenIdleElseOneStepAfterClosed) {
    auto* o = Define<OverlayView>(overlays, "O");
    int ran = 0;
    overlays->CloseAndDo([&] { ++ran; });
    EXPECT_EQ(ran, 1); // nothing open: in the same call

    overlays->Open("O");
    // Waits until the view has reached full scale, so that the close below starts from a finished
    // opening.
    ASSERT_TRUE(world.RunUntil([&] { return o->transform()->localScale().x == 1.f; }, 1.0));
    double closedAt = -1;
    overlays->Closed.Subscribe([&](std::string) { closedAt = Now(); });
    std::string which;
    overlays->CloseAndDo([&] { which = "first"; });
    world.Step();
    overlays->CloseAndDo([&] { which = "second"; }); // still closing: replaces the stashed action
    ASSERT_TRUE(world.RunUntil([&] { return !which.empty(); }, 1.0));
    EXPECT_EQ(which, "second");
    ASSERT_GE(closedAt, 0);
    // The action follows Closed by one fixed step; the tolerance allows one frame, plus a little
    // for rounding.
    EXPECT_NEAR(Now() - closedAt, Engine::Time::fixedDeltaTime(), world.frameDt() + 1e-6);
    // Running on shows that the replaced first action does not fire late.
    world.RunFor(0.1);
    EXPECT_EQ(which, "second");
}
