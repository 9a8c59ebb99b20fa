#pragma once
// The scene's hint runner: one hint object per kind, from a table set in the scene, and at most
// one hint running at a time.
//
//   TutorialController::Instance()->Play(TutorialType::Tap, [] { ...tapped... }, "Swerve To Start", 1.f);
//   TutorialController::Instance()->StopActiveTutorial();   // ends it as if the player had done it
//
// Play while a hint runs, or for a kind the table lacks, only logs an error; the caller's
// completion then never runs. A running hint ends when the player does what it asks or when
// StopActiveTutorial is called; the end is seen by the scheduler's next check (in the same frame
// for an input event, at the latest in the next frame otherwise), which then hides the hint, makes
// the controller idle and runs the completion. A hint object destroyed while it runs leaves the
// controller idle without running the completion.
//
// Scene fields:
//   { "type": "TutorialController",
//     "_tutorialDictionary": { "m_keys": ["Tap", "Drag", "Hold"],          (names or 0, 1, 2)
//                              "m_values": ["Tap", "Drag", "Hold"] } }      (paths to the hints)
//
// InstallGameHooks() fills the game's two hint slots (the level's start tap and the level end's
// stop) with the hints of whichever controller is in the scene at the call; the app does this once
// at start-up.
#include <functional>
#include <string>

#include "platform/resources/ComponentRegistry.h"
#include "screens/tutorials/TutorialBase.h"
#include "screens/tutorials/TutorialType.h"
#include "util/SerializableDictionary.h"
#include "util/SingletonBehaviour.h"

namespace Game::Scripts::Controllers {

class TutorialController : public ZaltroUtils::SingletonBehaviour<TutorialController> {
public:
    // Kind -> the hint object of that kind.
    class TutorialDictionary
        : public ZaltroUtils::SerializableDictionary<TutorialType, Engine::Ref<Views::TutorialBase>> {};

    // Starts the hint of `type` with the caption `text` (empty keeps the scene's caption) at the
    // given animation speed (more than 0). `onComplete` (may be empty) runs when the hint ends.
    void Play(TutorialType type, std::function<void()> onComplete, const std::string& text, float speedMultiplier);
    // Ends the running hint as if the player had done it; with none running, logs a warning.
    void StopActiveTutorial();

    // The hint that is running, or null.
    Views::TutorialBase* ActiveTutorial() const { return _activeTutorial.Get(); }
    // The table of hints (scene data; code-built scenes fill it here).
    TutorialDictionary& Tutorials();

    // Points the game's start-tap and level-end slots at whichever controller the scene holds.
    static void InstallGameHooks();

    static const Engine::FieldTable<TutorialController>& Fields();

protected:
    void OnAwake() override;

private:
    void ReadTutorialDictionary(const Engine::Json& value, Engine::TemplateContext& ctx);
    TutorialDictionary _tutorialDictionary;
    Engine::Ref<Views::TutorialBase> _activeTutorial;
};

} // namespace Game::Scripts::Controllers
