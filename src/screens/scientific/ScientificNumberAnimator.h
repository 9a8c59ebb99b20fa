#pragma once
// Moves a displayed ScientificFloat towards a new value over a given time, writing the formatted
// amount into a text every frame.
//
//   ScientificNumberAnimator counter(*label, ScientificFloat(0));          // label: Engine::Text
//   counter.UpdateValue(ScientificFloat(2.5f, 6), 1.0f, [] { /* landed */ });
//
// The timed routine runs on `Behaviour` (the text's component) and steps on scaled game time. When
// the behaviour is destroyed the routine dies with it. Destroying the animator stops its routine;
// Dispose() only announces UpdateComplete. Main thread only.
#include <functional>
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/routines/Routine.h"
#include "platform/ui/Text.h"
#include "screens/scientific/ScientificFloat.h"
#include "screens/scientific/ScientificFloatExtensions.h"

namespace FloatingPoint {

class ScientificNumberAnimator {
public:
    using TextSetter = std::function<void(const std::string&)>;

    // Shows `value` in `text` at once; `text` also hosts the routine. Without a formatter
    // DefaultFormatter (Beautify with 2 places) is used.
    explicit ScientificNumberAnimator(Engine::Text& text, ScientificFloat value = ScientificFloat(),
                                      ScientificFloatFormatter formatter = nullptr);
    // The same for any component that shows text through `setText`.
    ScientificNumberAnimator(Engine::Component& behaviour, TextSetter setText, ScientificFloat value,
                             ScientificFloatFormatter formatter = nullptr);
    ~ScientificNumberAnimator();
    ScientificNumberAnimator(const ScientificNumberAnimator&) = delete;
    ScientificNumberAnimator& operator=(const ScientificNumberAnimator&) = delete;

    // Beautify(value, 2).
    static std::string DefaultFormatter(const ScientificFloat& value);

    // Stores `formatter` and shows the current value with it.
    void SetFormat(ScientificFloatFormatter formatter);
    const ScientificFloat& GetValue() const { return Value; }

    // Moves Value by (to - Value) × frameTime / timer each frame until `timer` seconds of game time
    // have passed, then lands exactly on `to` and raises UpdateComplete. A running update is
    // replaced; its onComplete stays subscribed and runs at the next completion. `timer` <= 0 lands
    // at once.
    void UpdateValue(const ScientificFloat& to, float timer, std::function<void()> onComplete);

    // Raises UpdateComplete.
    void Dispose();

    Engine::Ref<Engine::Component> Behaviour;
    ScientificFloatFormatter Formatter;
    TextSetter SetText;
    ScientificFloat Value;
    // Raised when an update lands or the animator is disposed.
    Engine::Event<> UpdateComplete;

private:
    Engine::Routine UpdateRoutine(ScientificFloat difference, ScientificFloat to, float timer);
    void Land(const ScientificFloat& to);
    void Show();
    Engine::CoroutineHandle _routine; // the running update, if any
};

} // namespace FloatingPoint
