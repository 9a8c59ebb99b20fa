/*
 * Drives the tap, drag and hold hints and the controller that plays them one at a time, mostly on
 * a scene that TutorialRig builds in code. A test makes a TestWorld, then a rig, steps once, plays
 * a hint and advances simulated time or a scripted pointer. Input events and hint completions go
 * into one log in the rig, so their order can be checked as well as their number. Later tests
 * bring in the shipped canvas, the level controller and the first scene's file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "game/GameHooks.h"
#include "game/input/InputController.h"
#include "game/worlds/MultiWorldController.h"
#include "platform/input/Input.h"
#include "platform/input/Screen.h"
#include "platform/render/Texture.h"
#include "platform/resources/Resources.h"
#include "platform/tween/Tween.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "screens/tutorials/DragTutorial.h"
#include "screens/tutorials/HoldTutorial.h"
#include "screens/tutorials/TapTutorial.h"
#include "screens/tutorials/TutorialComponents.h"
#include "screens/tutorials/TutorialController.h"
#include "screens/tutorials/TutorialPicture.h"
#include "support/InputSurface.h"
#include "support/TestWorld.h"

using namespace Engine;
using Engine::Testing::TestWorld;
using Game::Scripts::Controllers::InputController;
using Game::Scripts::Controllers::InputType;
using Game::Scripts::Controllers::TutorialController;
using Game::Scripts::Controllers::TutorialType;
using Game::Scripts::Views::DragTutorial;
using Game::Scripts::Views::HoldTutorial;
using Game::Scripts::Views::TapTutorial;
using Game::Scripts::Views::TutorialBase;
using Game::Scripts::Views::TutorialPicture;

namespace {

// Differs from the captions that the tests pass to Play, so a check can tell whether Play replaced
// it.
constexpr const char* SceneCaption = "Tap anywhere";
const Vector2 HandAt{270, 300}; // screen position of every hint's hand (540 x 960 screen)

// The scene the game uses: the input surface (a full-screen catcher) and, drawn above it, a hint
// canvas holding the controller and one hint of each kind with a painted hand and a caption.
struct TutorialRig {
    // Stays empty, and input stays null, when the rig is built without input; such a test must not
    // touch rig.input.
    std::optional<Engine::Testing::InputSurface> surface;
    InputController* input = nullptr;
    TutorialController* controller = nullptr;
    TapTutorial* tap = nullptr;
    DragTutorial* drag = nullptr;
    HoldTutorial* hold = nullptr;
    std::vector<Transform*> dragPath;
    std::vector<std::string> log; // input events and hint completions, in order

    // Builds the input surface first, then the canvas, the hints and finally the table through
    // which the controller finds them. The event handlers hold the address of the rig, so it must
    // stay where it was built and not be copied or moved.
    explicit TutorialRig(bool withInput = true) {
        if (withInput) {
            input = surface.emplace(InputType::ScaledScreenSpace).input;
            InputController::PointerDown.Subscribe([this](Vector2) { log.push_back("PointerDown"); });
            InputController::DragBegin.Subscribe([this](Vector3) { log.push_back("DragBegin"); });
            InputController::PointerUp.Subscribe([this] { log.push_back("PointerUp"); });
        }
        auto* hintCanvas = CreateGameObject("Tutorials")->AddComponent<Canvas>();
        // Being above the input surface, a hint picture that accepted touches would take them from
        // the catcher, and the press that should end the hint would never arrive.
        hintCanvas->SetSortingOrder(50);
        controller = hintCanvas->gameObject()->AddComponent<TutorialController>();
        // Lets GameHooks::StopActiveTutorial reach the controller, which the level test depends
        // on.
        TutorialController::InstallGameHooks(); // as the app does at start-up
        tap = MakeHint<TapTutorial>(hintCanvas->transform(), "Tap");
        hold = MakeHint<HoldTutorial>(hintCanvas->transform(), "Hold");
        drag = MakeHint<DragTutorial>(hintCanvas->transform(), "Drag");

        auto* circle = CreateGameObject("HoldPoint", hold->transform());
        circle->transform()->SetSiblingIndex(0); // under the hand
        hold->holdPoint = Ref<RectTransform>(AddPicture(circle, TutorialPicture::Shape::Circle, {120, 120}));

        for (Vector2 p : {Vector2(170, 300), Vector2(370, 300), Vector2(370, 500)}) {
            auto* point = CreateGameObject("PathPoint", drag->transform());
            // Converts a screen position to an offset from the middle of the 540 x 960 screen:
            // (170, 300) becomes (-100, -180). The three points make a path of 200 px to the right
            // and then 200 px up.
            point->AddComponent<RectTransform>()->SetAnchoredPosition(p - Vector2(270, 480));
            dragPath.push_back(point->transform());
            drag->_pathTransforms.push_back(Ref<Transform>(point->transform()));
        }

        auto& table = controller->Tutorials();
        // Play looks a hint up by its type here, so a hint left out of the table cannot be played.
        table.Set(TutorialType::Tap, Ref<TutorialBase>(tap));
        table.Set(TutorialType::Drag, Ref<TutorialBase>(drag));
        table.Set(TutorialType::Hold, Ref<TutorialBase>(hold));
    }

    template <class T>
    T* MakeHint(Transform* parent, const std::string& name) {
        // Gives each kind of hint the same parts: a full-screen root, a hand and a caption. The
        // root is returned switched off, and the world owns it; the rig only keeps the pointer.
        auto* go = CreateGameObject(name, parent);
        go->AddComponent<RectTransform>()->StretchToParent();
        T* hint = go->AddComponent<T>();
        auto* hand = CreateGameObject("Hand", go->transform());
        hint->HandImage = Ref<RectTransform>(AddPicture(hand, TutorialPicture::Shape::Hand, {96, 96}));
        auto* caption = CreateGameObject("Caption", go->transform());
        caption->AddComponent<RectTransform>()->SetCentered({400, 60}, {0, -200});
        auto* text = caption->AddComponent<Text>();
        text->SetText(SceneCaption);
        // The caption lies over the input surface and must let presses through to it.
        text->SetRaycastTarget(false);
        hint->Text = Ref<Text>(text);
        // Switched off last, after the hand and the caption are wired; from then on the controller
        // decides when the hint is visible.
        go->SetActive(false);
        return hint;
    }

    static RectTransform* AddPicture(GameObject* go, TutorialPicture::Shape shape, Vector2 size) {
        auto* rt = go->AddComponent<RectTransform>();
        // The same conversion as for the drag path: HandAt becomes (0, -180) from the middle of
        // the screen. The hold circle uses it too, so it is centred behind the hand.
        rt->SetCentered(size, HandAt - Vector2(270, 480));
        go->AddComponent<Image>();
        // The shape is set after the component has been added, so the picture cannot depend on it
        // while it is being added.
        go->AddComponent<TutorialPicture>()->shape = shape;
        return rt;
    }

    // Plays `type` and logs its completion as "<name> done".
    void Play(TutorialType type, const std::string& name, const std::string& text = "", float speed = 1.f) {
        // The name is captured by value because the callback runs long after this call has
        // returned. For a play that is refused it never runs, and nothing is logged.
        controller->Play(type, [this, name] { log.push_back(name + " done"); }, text, speed);
    }

    static Vector3 Scale(TutorialBase* hint) { return hint->HandTransform()->localScale(); }
};

int Count(const std::vector<std::string>& log, const std::string& entry) {
    return static_cast<int>(std::count(log.begin(), log.end(), entry));
}

} // namespace

// Follows one tap hint from Play to its end. The hint has no time limit: only a press that the
// input surface reports may finish it.
TEST(Tutorials, TapHintShowsItsCaptionPulsesAndEndsOnThePressThatReachesTheInputSurface) {
    TestWorld w;
    TutorialRig rig;
    w.Step();
    rig.Play(TutorialType::Tap, "tap", "Swerve To Start");
    EXPECT_TRUE(rig.tap->gameObject()->activeSelf());
    EXPECT_EQ(rig.tap->Text->text(), "Swerve To Start");
    EXPECT_EQ(rig.controller->ActiveTutorial(), rig.tap);
    EXPECT_FALSE(rig.tap->IsClicked);

    // Linear pulse to 0.8 of the resting size in 0.6 s, then back, endlessly.
    w.RunFor(0.3);
    EXPECT_NEAR(TutorialRig::Scale(rig.tap).x, 0.9f, 0.01f);
    w.RunFor(0.3);
    EXPECT_NEAR(TutorialRig::Scale(rig.tap).x, 0.8f, 0.01f);
    w.RunFor(0.6);
    // 1.2 s after the start: 0.6 s down to 0.8 and 0.6 s back up to 1.
    EXPECT_NEAR(TutorialRig::Scale(rig.tap).x, 1.0f, 0.01f);
    w.RunFor(3);
    EXPECT_TRUE(rig.tap->gameObject()->activeSelf()) << "waits for the player however long it takes";
    EXPECT_TRUE(rig.log.empty());

    // Pressing right on the hand: the painted picture must not catch the touch.
    ScriptedPointer p;
    p.PressAt(HandAt);
    w.Step();
    // The whole log is compared, so the press is seen to come before the completion, and the
    // completion to happen without the pointer being released.
    EXPECT_EQ(rig.log, (std::vector<std::string>{"PointerDown", "tap done"})) << "ends in the frame of the press";
    EXPECT_FALSE(rig.tap->gameObject()->activeSelf());
    EXPECT_EQ(rig.controller->ActiveTutorial(), nullptr);
    EXPECT_EQ(TutorialRig::Scale(rig.tap), Vector3(1, 1, 1)) << "back to the resting scale";
    EXPECT_FALSE(Tween::IsTweening(rig.tap->HandTransform())) << "the pulse dies with the hint";
    p.Release();
    // A second press on the same spot after the hint has ended: the completion must not run again,
    // nor may the scale change.
    p.PressAt(HandAt);
    w.Step(3);
    EXPECT_EQ(Count(rig.log, "tap done"), 1);
    EXPECT_EQ(TutorialRig::Scale(rig.tap), Vector3(1, 1, 1));
}

TEST(Tutorials, EmptyCaptionKeepsTheScenesCaptionAndTheInitialScaleIsTheRestingScale) {
    TestWorld w;
    TutorialRig rig;
    // Set before Play, which puts the hand at this scale straight away; the check after Play runs
    // without a step in between.
    rig.tap->_initialScale = Vector3(2, 2, 1);
    w.Step();
    rig.Play(TutorialType::Tap, "tap");
    EXPECT_EQ(rig.tap->Text->text(), SceneCaption);
    EXPECT_EQ(TutorialRig::Scale(rig.tap), Vector3(2, 2, 1));
    w.RunFor(0.6);
    // The pulse multiplies the initial scale instead of setting a fixed size: 2 x 0.8 = 1.6 here,
    // and 1 x 0.8 = 0.8 for z.
    EXPECT_NEAR(TutorialRig::Scale(rig.tap).x, 1.6f, 0.02f);
    EXPECT_NEAR(TutorialRig::Scale(rig.tap).z, 0.8f, 0.02f);
    EXPECT_FLOAT_EQ(rig.tap->SpeedMultiplier, 1.f);
}

TEST(Tutorials, InactiveInputRaisesNoPressSoTheTapHintStaysUp) {
    TestWorld w;
    TutorialRig rig;
    w.Step();
    // With the input switched off the surface raises no PointerDown. The hint listens to that
    // event and not to the pointer itself, so it has to stay.
    rig.input->Toggle(false);
    rig.Play(TutorialType::Tap, "tap");
    ScriptedPointer p;
    p.PressAt({100, 100});
    w.Step(3);
    p.Release();
    w.Step();
    EXPECT_EQ(Count(rig.log, "tap done"), 0);
    EXPECT_TRUE(rig.tap->gameObject()->activeSelf());
}

// At speed 2 the pulse reaches its smallest size after 0.3 s and the hold press after 0.45 s,
// while the drag hand is still halfway along its path after 0.5 s. Each block has its own world
// and rig, so no tween or active hint reaches the next one.
TEST(Tutorials, SpeedScalesThePulseAndHoldStepsButNotTheDragRun) {
    for (float speed : {1.f, 2.f}) {
        SCOPED_TRACE(speed);
        {
            TestWorld w;
            TutorialRig rig;
            w.Step();
            rig.Play(TutorialType::Tap, "tap", "", speed);
            w.RunFor(0.6 / speed);
            EXPECT_NEAR(TutorialRig::Scale(rig.tap).x, 0.8f, 0.01f) << "one pulse takes 0.6 / speed s";
        }
        {
            TestWorld w;
            TutorialRig rig;
            w.Step();
            rig.Play(TutorialType::Hold, "hold", "", speed);
            w.RunFor(0.9 / speed);
            EXPECT_NEAR(TutorialRig::Scale(rig.hold).x, 0.9f, 0.01f) << "the press takes 0.9 / speed s";
        }
        {
            TestWorld w;
            TutorialRig rig;
            w.Step();
            rig.Play(TutorialType::Drag, "drag", "", speed);
            w.RunFor(0.5);
            // Half of the run by length: the path is 200 px right, then 200 px up.
            EXPECT_NEAR(rig.drag->HandTransform()->position().x, 370.f, 2.f) << "the run takes 1 s at any speed";
            EXPECT_NEAR(rig.drag->HandTransform()->position().y, 300.f, 2.f);
        }
    }
}

// One run is a press of the hand to 0.9 (0.9 s), a swell of the circle to 1.5 (0.9 s), a pause
// (0.5 s) and a return of both (0.6 s). The probes fall inside each stage and once into the second
// run.
TEST(Tutorials, HoldHintPressesSwellsPausesAndReturnsThenStartsOver) {
    TestWorld w;
    TutorialRig rig;
    w.Step();
    rig.hold->holdPoint->transform()->SetLocalScale(Vector3(1.3f)); // left mid-swell by an earlier run
    rig.Play(TutorialType::Hold, "hold", "Hold to drive");
    EXPECT_EQ(rig.hold->Text->text(), "Hold to drive");
    Transform* circle = rig.hold->holdPoint->transform();
    EXPECT_EQ(circle->localScale(), Vector3(1)) << "the circle starts from rest as well";

    // (time since start, hand, circle) along one run of 0.9 + 0.9 + 0.5 + 0.6 = 2.9 s.
    struct Probe { double at; float hand, circle; };
    // Values are linear within a stage. At 1.26 s the swell is 0.36 of 0.9 s along, so the circle
    // is 1 + 0.5 x 0.4 = 1.2. At 2.6 s the return is half done: hand 0.95, circle 1.25. At 3.26 s
    // the second run is 0.36 s old and the hand is at 0.96 again.
    double now = 0;
    for (Probe pr : {Probe{0.36, 0.96f, 1.f}, Probe{0.9, 0.9f, 1.f}, Probe{1.26, 0.9f, 1.2f}, Probe{1.8, 0.9f, 1.5f},
                     Probe{2.2, 0.9f, 1.5f}, Probe{2.6, 0.95f, 1.25f}, Probe{3.26, 0.96f, 1.f}}) {
        // The world keeps running between probes, so only the time since the previous one is
        // added.
        w.RunFor(pr.at - now);
        now = pr.at;
        EXPECT_NEAR(TutorialRig::Scale(rig.hold).x, pr.hand, 0.015f) << "hand at " << pr.at << " s";
        EXPECT_NEAR(circle->localScale().x, pr.circle, 0.015f) << "circle at " << pr.at << " s";
    }

    ScriptedPointer p;
    p.PressAt({100, 800});
    w.Step();
    EXPECT_EQ(rig.log, (std::vector<std::string>{"PointerDown", "hold done"}));
    EXPECT_FALSE(rig.hold->gameObject()->activeSelf());
    EXPECT_EQ(TutorialRig::Scale(rig.hold), Vector3(1));
    // The hand must be back at rest when the hint ends, while the circle is only required to stop
    // where it is.
    Vector3 circleAtEnd = circle->localScale();
    // Long enough to notice a sequence that went on: about 1.9 s into its run the circle would
    // stand at 1.5.
    w.RunFor(1.5);
    EXPECT_EQ(circle->localScale(), circleAtEnd) << "the hold sequence stops with the hint";
    EXPECT_EQ(TutorialRig::Scale(rig.hold), Vector3(1));
    EXPECT_FALSE(Tween::IsTweening(rig.hold->HandTransform()));
}

// The hint must ignore a press and a movement too small to count, and end on DragBegin. The hand
// runs at constant speed along the length of the path, not with equal time for each segment.
TEST(Tutorials, DragHintFollowsItsPathAndEndsOnlyWhenADragBegins) {
    TestWorld w;
    // Set before the rig creates the input surface, so the dead zone is the same whatever screen
    // the test runs on.
    Screen::SetDpi(400); // dead zone of 2 px
    TutorialRig rig;
    w.Step();
    rig.Play(TutorialType::Drag, "drag");
    Transform* hand = rig.drag->HandTransform();
    EXPECT_NEAR(hand->position().x, 170.f, 0.01f) << "starts at the first point";
    EXPECT_NEAR(hand->position().y, 300.f, 0.01f);
    // 400 px in 1 s at constant speed: 200 px right, then 200 px up.
    w.RunFor(0.2);
    // 0.2 s is 80 px of the 400, all on the first segment: 170 + 80 = 250.
    EXPECT_NEAR(hand->position().x, 250.f, 1.f);
    EXPECT_NEAR(hand->position().y, 300.f, 1.f);
    w.RunFor(0.6);
    EXPECT_NEAR(hand->position().x, 370.f, 1.f);
    // 0.8 s is 320 px: the first 200 use up the way right, and the other 120 lead up from 300 to
    // 420.
    EXPECT_NEAR(hand->position().y, 420.f, 1.f);
    w.RunFor(0.4);
    // 1.2 s is 0.2 s into the second run, so the hand is where it was at the first check.
    EXPECT_NEAR(hand->position().x, 250.f, 1.f) << "starts over from the first point";
    EXPECT_NEAR(hand->position().y, 300.f, 1.f);

    // A tap is not a drag; moving inside the dead zone is not one either.
    ScriptedPointer p;
    p.PressAt({200, 200});
    w.Step();
    // One pixel, inside the dead zone of 2; the move to 260 below is 60 px from the press and
    // leaves it.
    p.DragTo({201, 200});
    w.Step(3);
    EXPECT_TRUE(rig.drag->gameObject()->activeSelf());
    EXPECT_EQ(Count(rig.log, "drag done"), 0);

    p.DragTo({260, 200});
    w.Step(3);
    // There is no "PointerUp" yet: the hint ends while the finger is still down.
    EXPECT_EQ(rig.log, (std::vector<std::string>{"PointerDown", "DragBegin", "drag done"}));
    EXPECT_FALSE(rig.drag->gameObject()->activeSelf());
    EXPECT_FALSE(Tween::IsTweening(hand));
    Vector3 stoppedAt = hand->position();
    w.RunFor(0.5);
    EXPECT_EQ(hand->position(), stoppedAt);
}

// A refused play is dropped and not queued: its callback never runs, even after the running hint
// has ended.
TEST(Tutorials, OnlyOneHintRunsAndARefusedPlayNeverCompletes) {
    TestWorld w;
    TutorialRig rig;
    w.Step();
    LogCapture logs;
    rig.Play(TutorialType::Tap, "tap");
    rig.Play(TutorialType::Hold, "hold");
    rig.Play(TutorialType::Tap, "tap again");
    // Two refusals, one for another kind and one for the very hint that is running.
    EXPECT_EQ(logs.Count(LogType::Error, "There is a tutorial which is currently running!"), 2);
    EXPECT_FALSE(rig.hold->gameObject()->activeSelf());
    EXPECT_EQ(rig.controller->ActiveTutorial(), rig.tap);

    ScriptedPointer p;
    p.PressAt({100, 100});
    w.Step(3);
    EXPECT_EQ(rig.log, (std::vector<std::string>{"PointerDown", "tap done"}));

    // Idle again: the next hint starts.
    p.Release();
    w.Step();
    rig.Play(TutorialType::Hold, "hold");
    EXPECT_TRUE(rig.hold->gameObject()->activeSelf());
    p.PressAt({100, 100});
    w.Step();
    // "hold" was asked for twice, once refused and once played, and completes once.
    EXPECT_EQ(Count(rig.log, "hold done"), 1);
    EXPECT_EQ(Count(rig.log, "tap again done"), 0);
}

// Stopping only marks the hint to end. The completion runs at the next step, just as it does for a
// press, so callers must not expect an idle controller straight after the call.
TEST(Tutorials, StopActiveTutorialEndsTheHintAndIsHarmlessWhenNoneRuns) {
    TestWorld w;
    TutorialRig rig;
    w.Step();
    {
        LogCapture logs;
        rig.controller->StopActiveTutorial();
        EXPECT_EQ(logs.Count(LogType::Warning, "There is not an active tutorial!"), 1);
        EXPECT_EQ(logs.Count(LogType::Error, ""), 0);
    }
    rig.Play(TutorialType::Tap, "tap");
    rig.controller->StopActiveTutorial();
    EXPECT_EQ(rig.controller->ActiveTutorial(), rig.tap) << "ends at the scheduler's next check";
    w.Step();
    EXPECT_EQ(rig.log, (std::vector<std::string>{"tap done"}));
    EXPECT_FALSE(rig.tap->gameObject()->activeSelf());
    EXPECT_EQ(rig.controller->ActiveTutorial(), nullptr);
    EXPECT_FALSE(Tween::IsTweening(rig.tap->HandTransform()));

    // The tap hint still listens: the next press only puts its hand back to rest.
    rig.tap->HandTransform()->SetLocalScale(Vector3(0.85f));
    ScriptedPointer p;
    p.PressAt({100, 100});
    w.Step(2);
    // "PointerDown" is logged but no second "tap done", so the press that resets the hand does not
    // count as finishing a hint.
    EXPECT_EQ(rig.log, (std::vector<std::string>{"tap done", "PointerDown"}));
    EXPECT_EQ(TutorialRig::Scale(rig.tap), Vector3(1));
    EXPECT_FALSE(rig.tap->gameObject()->activeSelf());
    p.Release();
    w.Step();

    // Stopping a drag and a hold hint works the same way; a second stop only warns.
    for (auto [type, name] : {std::pair{TutorialType::Drag, "drag"}, std::pair{TutorialType::Hold, "hold"}}) {
        rig.Play(type, name);
        // Stops the hint in the middle of its first run, with its tweens under way.
        w.RunFor(0.4);
        rig.controller->StopActiveTutorial();
        w.Step();
        EXPECT_EQ(Count(rig.log, std::string(name) + " done"), 1);
        // Created after the hint has ended, so the warning counted below can come only from the
        // second stop.
        LogCapture logs;
        rig.controller->StopActiveTutorial();
        w.Step();
        EXPECT_EQ(logs.Count(LogType::Warning, "There is not an active tutorial!"), 1);
        EXPECT_EQ(Count(rig.log, std::string(name) + " done"), 1);
    }
}

// Covers two ways for a kind to be absent: hold has no entry in the table, while drag still has
// one whose object has been destroyed. Both give the same error.
TEST(Tutorials, AKindTheSceneLacksIsReportedAndNotAdded) {
    TestWorld w;
    TutorialRig rig;
    w.Step();
    rig.controller->Tutorials().Remove(TutorialType::Hold);
    Destroy(rig.drag->gameObject());
    // Lets the destruction take effect before the drag hint is asked for.
    w.Step();
    LogCapture logs;
    rig.Play(TutorialType::Hold, "hold");
    rig.Play(TutorialType::Drag, "drag");
    EXPECT_EQ(logs.Count(LogType::Error, "There is not a tutorial with type: type"), 2);
    EXPECT_FALSE(rig.controller->Tutorials().ContainsKey(TutorialType::Hold));
    EXPECT_EQ(rig.controller->ActiveTutorial(), nullptr);
    // The refused plays must leave the controller idle, so that this one can start.
    rig.Play(TutorialType::Tap, "tap");
    EXPECT_EQ(rig.controller->ActiveTutorial(), rig.tap);
}

TEST(Tutorials, WithoutAnInputControllerHintsShowAndOnlyStopEndsThem) {
    TestWorld w;
    // There is no input surface, so nothing turns the press below into a PointerDown and the stop
    // call is the only way out.
    TutorialRig rig(/*withInput=*/false);
    w.Step();
    rig.Play(TutorialType::Tap, "tap");
    EXPECT_TRUE(rig.tap->gameObject()->activeSelf());
    ScriptedPointer p;
    p.PressAt({100, 100});
    w.Step(3);
    EXPECT_EQ(Count(rig.log, "tap done"), 0);
    rig.controller->StopActiveTutorial();
    w.Step();
    EXPECT_EQ(Count(rig.log, "tap done"), 1);
}

// Destroying the running hint is not a completion: the callback stays silent, and the controller
// must notice that the hint is gone and accept the next one.
TEST(Tutorials, AHintDestroyedWhileRunningLeavesTheControllerIdle) {
    TestWorld w;
    TutorialRig rig;
    w.Step();
    rig.Play(TutorialType::Tap, "tap");
    w.RunFor(0.2);
    Destroy(rig.tap->gameObject());
    w.Step(2);
    ScriptedPointer p;
    p.PressAt({100, 100}); // the freed hint must not hear it
    w.Step(2);
    EXPECT_EQ(rig.controller->ActiveTutorial(), nullptr);
    EXPECT_EQ(Count(rig.log, "tap done"), 0);
    rig.Play(TutorialType::Hold, "hold");
    EXPECT_EQ(rig.controller->ActiveTutorial(), rig.hold);
}

// The hint canvas as the game ships it: every reference resolves, the pictures are painted and
// never catch touches, and a press on the hand ends the tap hint through the real input surface.
TEST(Tutorials, TheShippedHintCanvasWiresEveryHintAndEndsTheTapOnAPressOnTheHand) {
    TestWorld w;
    // The types must be registered before the template that uses them is instantiated.
    Game::Scripts::Views::RegisterTutorialComponents();
    TutorialRig inputOnly(/*withInput=*/true);
    // Only the input surface of the code-built rig is wanted here.
    Destroy(inputOnly.controller->gameObject());
    // The rig's controller has to be gone before the shipped one is created, so that Instance()
    // can be checked against the new one.
    w.Step();

    auto tmpl = Resources::Load("UI/tutorials/TutorialCanvas");
    ASSERT_TRUE(tmpl);
    LogCapture logs;
    GameObject* root = Resources::Instantiate(tmpl);
    w.Step();
    EXPECT_EQ(logs.Count(LogType::Error, ""), 0) << (logs.Lines().empty() ? "" : logs.Lines()[0].text);
    auto* controller = root->GetComponent<TutorialController>();
    ASSERT_TRUE(controller);
    EXPECT_EQ(TutorialController::Instance(), controller);

    auto& table = controller->Tutorials();
    ASSERT_EQ(table.Count(), 3u);
    // The casts also check the table itself: an entry of the wrong kind gives null and stops the
    // test at the ASSERT below.
    auto* tap = dynamic_cast<TapTutorial*>(table.Get(TutorialType::Tap).Get());
    auto* drag = dynamic_cast<DragTutorial*>(table.Get(TutorialType::Drag).Get());
    auto* hold = dynamic_cast<HoldTutorial*>(table.Get(TutorialType::Hold).Get());
    ASSERT_TRUE(tap && drag && hold);
    for (TutorialBase* hint : std::vector<TutorialBase*>{tap, drag, hold}) {
        SCOPED_TRACE(hint->gameObject()->Name());
        EXPECT_FALSE(hint->gameObject()->activeSelf()) << "hidden until played";
        ASSERT_TRUE(hint->HandImage && hint->Text);
        EXPECT_FALSE(hint->Text->text().empty());
    }
    ASSERT_TRUE(hold->holdPoint);
    EXPECT_EQ(drag->_pathTransforms.size(), 3u);
    for (auto& p : drag->_pathTransforms) EXPECT_TRUE(p);

    // The completion goes into the rig's log because the input events are recorded there as well,
    // which makes their order visible.
    controller->Play(TutorialType::Tap, [&] { inputOnly.log.push_back("tap done"); }, "Swerve To Start", 1.f);
    w.Step();
    auto* handImage = tap->HandImage->GetComponent<Image>();
    ASSERT_TRUE(handImage && handImage->sprite());
    EXPECT_FALSE(handImage->raycastTarget());
    auto* tex = dynamic_cast<Texture2D*>(handImage->sprite()->texture.get());
    ASSERT_TRUE(tex);
    EXPECT_GT(tex->GetPixel(tex->width() / 2, tex->height() / 4).a, 0.9f) << "the palm is painted";
    EXPECT_LT(tex->GetPixel(1, tex->height() - 2).a, 0.01f) << "the corner is clear";
    EXPECT_EQ(tap->Text->text(), "Swerve To Start");

    // The hand's pivot is its fingertip: press right there.
    Vector3 tip = tap->HandTransform()->position();
    ScriptedPointer p;
    p.PressAt(Vector2(tip.x, tip.y));
    w.Step();
    EXPECT_EQ(inputOnly.log, (std::vector<std::string>{"PointerDown", "tap done"}));

    // The level end reaches the scene's controller through the game's hook.
    p.Release();
    w.Step();
    controller->Play(TutorialType::Hold, [&] { inputOnly.log.push_back("hold done"); }, "", 1.f);
    // The rig installed this hook while its own controller existed; now the hook must find the
    // controller of the shipped canvas.
    Game::Scripts::Controllers::GameHooks::StopActiveTutorial();
    w.Step();
    EXPECT_EQ(Count(inputOnly.log, "hold done"), 1);
    EXPECT_FALSE(hold->gameObject()->activeSelf());
}

// A level's world controller plays the start tap through the controller of the scene; the level's
// vehicles are released by the tap, and a level ended before the tap clears the hint.
TEST(Tutorials, EachLevelStartsWithTheSwerveToStartTap) {
    TestWorld w;
    TutorialRig rig;
    w.Step();
    // The hint is expected to be active right after the level is created, without a step.
    auto* level = CreateGameObject("Level")->AddComponent<CpiTemplate::Game::Scripts::MultiWorldController>();
    EXPECT_EQ(rig.controller->ActiveTutorial(), rig.tap);
    EXPECT_EQ(rig.tap->Text->text(), "Swerve To Start");
    // Time alone must not start the level; only the end of the hint does.
    w.RunFor(1);
    EXPECT_FALSE(level->Started());
    ScriptedPointer p;
    p.PressAt({100, 100});
    w.Step();
    EXPECT_TRUE(level->Started());
    EXPECT_FALSE(rig.tap->gameObject()->activeSelf());
    p.Release();
    w.Step();
    Destroy(level->gameObject());
    w.Step();

    // The next level is lost (or won) before anyone taps: the level end stops the hint.
    auto* next = CreateGameObject("Level")->AddComponent<CpiTemplate::Game::Scripts::MultiWorldController>();
    EXPECT_TRUE(rig.tap->gameObject()->activeSelf());
    Game::Scripts::Controllers::GameHooks::StopActiveTutorial();
    w.Step();
    EXPECT_FALSE(rig.tap->gameObject()->activeSelf());
    EXPECT_EQ(rig.controller->ActiveTutorial(), nullptr);
    EXPECT_TRUE(next->Started()) << "the completion runs as for a tap";

    // A scene without the hint canvas still starts its levels.
    Destroy(rig.controller->gameObject());
    w.Step();
    auto* bare = CreateGameObject("Level")->AddComponent<CpiTemplate::Game::Scripts::MultiWorldController>();
    // With no controller there is no hint to wait for, so the level has started as soon as it
    // exists.
    EXPECT_TRUE(bare->Started());
}

// The first scene carries a copy of the hint canvas template; the two must not drift apart.
TEST(Tutorials, TheFirstSceneHoldsTheHintCanvasAsShipped) {
    // With exceptions off, an absent or malformed file gives a discarded value that is not an
    // object, and the ASSERT below reports it. Comments are skipped in parsing, so a difference in
    // comments alone does not count as drift.
    auto read = [](const std::filesystem::path& file) {
        std::ifstream in(file);
        return Json::parse(in, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/true);
    };
    Json tmpl = read(Resources::FileFor("UI/tutorials/TutorialCanvas"));
    Json scene = read(Resources::AssetsRoot() / "scenes" / "Main.json");
    ASSERT_TRUE(tmpl.is_object() && scene.is_object());
    // Counted so that the test also fails when the scene has no copy, in which case the comparison
    // in the loop never runs, or more than one.
    int copies = 0;
    for (const Json& node : scene["objects"])
        if (node.value("name", std::string()) == "TutorialCanvas") {
            ++copies;
            EXPECT_EQ(node, tmpl);
        }
    EXPECT_EQ(copies, 1);
}
