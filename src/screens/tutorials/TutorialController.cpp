/*
 * Runs one hint at a time out of a table keyed by hint type. ReadTutorialDictionary fills two
 * parallel arrays from scene data, and Tutorials turns them into the table that Play searches.
 * Play records the hint as active and wraps the caller's completion so that the record is cleared
 * when the hint ends; StopActiveTutorial marks the hint done and leaves the rest to that same
 * path.
 */
#include "screens/tutorials/TutorialController.h"

#include "game/GameHooks.h"
#include "game/worlds/MultiWorldController.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"

namespace Game::Scripts::Controllers {

using namespace Engine;
using Views::TutorialBase;

const FieldTable<TutorialController>& TutorialController::Fields() {
    static const auto fields =
        FieldTable<TutorialController>().Convert("_tutorialDictionary", &TutorialController::ReadTutorialDictionary);
    return fields;
}

void TutorialController::ReadTutorialDictionary(const Json& value, TemplateContext& ctx) {
    const Json* table = &value;
    if (!table->is_object()) return;
    auto keys = table->find("m_keys");
    auto values = table->find("m_values");
    if (keys == table->end() || values == table->end() || !keys->is_array() || !values->is_array()) return;
    if (keys->size() != values->size()) {
        Debug::LogError("TutorialController in " + ctx.sourceName() + ": m_keys and m_values differ in length.");
        return;
    }
    // The two arrays are kept parallel: a pair whose key is unreadable is left out whole.
    std::vector<TutorialType> parsedKeys;
    std::vector<std::string> paths;
    for (size_t i = 0; i < keys->size(); ++i) {
        const Json& k = keys->at(i);
        std::optional<TutorialType> type;
        if (k.is_number_integer()) {
            int v = k.get<int>();
            // An empty name from ToString is the test for a number that is no known type.
            if (!ToString(static_cast<TutorialType>(v)).empty()) type = static_cast<TutorialType>(v);
        } else if (k.is_string()) {
            type = TutorialTypeFromString(k.get<std::string>());
        }
        if (!type) {
            Debug::LogError("TutorialController in " + ctx.sourceName() + ": unknown tutorial type " + k.dump() + ".");
            continue;
        }
        parsedKeys.push_back(*type);
        // A value that is not a string still takes a slot, so paths[i] keeps belonging to
        // parsedKeys[i]. With three keys of which the second is unknown, the third pair ends up at
        // index 1 in both arrays.
        paths.push_back(values->at(i).is_string() ? values->at(i).get<std::string>() : std::string());
    }
    // The hints are resolved once the whole tree exists; the table is rebuilt from the arrays on
    // first use, and a path that names no hint leaves a dead entry (reported by Play).
    _tutorialDictionary.m_keys = parsedKeys;
    // Sized before any path is resolved, because the callbacks below write by index.
    _tutorialDictionary.m_values.emplace(parsedKeys.size());
    for (size_t i = 0; i < paths.size(); ++i)
        ctx.ResolveComponent<TutorialBase>(paths[i], [this, i](TutorialBase* t) {
            // The callback can run after this method has returned, so it checks again that the
            // array exists and has the slot.
            if (_tutorialDictionary.m_values && i < _tutorialDictionary.m_values->size())
                (*_tutorialDictionary.m_values)[i] = Ref<TutorialBase>(t);
        });
}

TutorialController::TutorialDictionary& TutorialController::Tutorials() {
    // With m_keys unset the table is returned as it stands, which keeps entries added from code.
    if (_tutorialDictionary.m_keys) _tutorialDictionary.OnAfterDeserialize();
    return _tutorialDictionary;
}

void TutorialController::OnAwake() { Tutorials(); }

void TutorialController::InstallGameHooks() {
    // Resolved at every call: the slots outlive a scene, the controller does not.
    ::CpiTemplate::Game::Scripts::MultiWorldController::SetTapHint(
        [](std::function<void()> onComplete, const std::string& text, float speedMultiplier) {
            if (TutorialController* c = Instance()) c->Play(TutorialType::Tap, std::move(onComplete), text, speedMultiplier);
            else if (onComplete) onComplete(); // no hint canvas in the scene: the level still starts
        });
    GameHooks::SetStopActiveTutorial([] {
        if (TutorialController* c = Instance()) c->StopActiveTutorial();
    });
}

void TutorialController::Play(TutorialType type, std::function<void()> onComplete, const std::string& text,
                              float speedMultiplier) {
    if (_activeTutorial) {
        Debug::LogError("There is a tutorial which is currently running!");
        return;
    }
    Ref<TutorialBase> hint;
    // The second test catches an entry whose key is present but whose hint was not found or has
    // been destroyed.
    if (!Tutorials().TryGetValue(type, hint) || !hint) {
        Debug::LogError("There is not a tutorial with type: type");
        return;
    }
    _activeTutorial = hint;
    Ref<TutorialController> self(this);
    hint->Animate(
        [self, onComplete = std::move(onComplete)] {
            // Cleared before the completion runs, so the completion may itself call Play. The weak
            // reference covers a controller destroyed in the meantime; the completion still runs
            // then.
            if (TutorialController* me = self.Get()) me->_activeTutorial.Reset();
            if (onComplete) onComplete();
        },
        text, speedMultiplier);
}

void TutorialController::StopActiveTutorial() {
    // The hint stays active until its wait sees the flag, so a Play made right after this call is
    // still refused.
    if (TutorialBase* active = _activeTutorial.Get()) active->OnFinish();
    else Debug::LogWarning("There is not an active tutorial!");
}

} // namespace Game::Scripts::Controllers
