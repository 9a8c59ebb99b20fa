/*
 * Counts a shown number up or down to a target and calls back when it lands. UpdateValue fixes the
 * difference to cover, queues a one-shot callback on UpdateComplete, stops the running routine and
 * starts UpdateRoutine on Behaviour. The routine adds a share of the difference per frame, and
 * Land then sets the exact target and raises the event.
 */
#include "screens/scientific/ScientificNumberAnimator.h"

#include <memory>

#include "platform/time/Time.h"

namespace FloatingPoint {

ScientificNumberAnimator::ScientificNumberAnimator(Engine::Component& behaviour, TextSetter setText,
                                                   ScientificFloat value, ScientificFloatFormatter formatter)
    : Behaviour(&behaviour), SetText(std::move(setText)), Value(value) {
    SetFormat(formatter ? std::move(formatter) : ScientificFloatFormatter(&ScientificNumberAnimator::DefaultFormatter));
}

ScientificNumberAnimator::ScientificNumberAnimator(Engine::Text& text, ScientificFloat value,
                                                   ScientificFloatFormatter formatter)
    : ScientificNumberAnimator(
          text,
          [label = Engine::Ref<Engine::Text>(&text)](const std::string& s) {
              // The setter holds a Ref, so writes are skipped once it is empty.
              if (label) label->SetText(s);
          },
          value, std::move(formatter)) {}

ScientificNumberAnimator::~ScientificNumberAnimator() {
    // The routine refers to this object: it must not outlive it.
    if (_routine && !_routine->done() && Behaviour) Behaviour->StopCoroutine(_routine);
}

std::string ScientificNumberAnimator::DefaultFormatter(const ScientificFloat& value) {
    return Extensions::Beautify(value, 2);
}

void ScientificNumberAnimator::SetFormat(ScientificFloatFormatter formatter) {
    Formatter = std::move(formatter);
    Show();
}

void ScientificNumberAnimator::Show() {
    if (SetText && Formatter) SetText(Formatter(Value));
}

void ScientificNumberAnimator::UpdateValue(const ScientificFloat& to, float timer, std::function<void()> onComplete) {
    const ScientificFloat difference = to - Value;
    // The handler must unsubscribe itself, but Subscribe returns the token only after the lambda
    // is made; the shared pointer lets it read the value stored afterwards.
    auto token = std::make_shared<Engine::EventToken>(0);
    *token = UpdateComplete.Subscribe([this, token, onComplete = std::move(onComplete)] {
        UpdateComplete.Unsubscribe(*token);
        if (onComplete) onComplete();
    });
    // Two live routines would both add to Value.
    if (_routine && !_routine->done() && Behaviour) Behaviour->StopCoroutine(_routine);
    _routine.reset();
    if (!Behaviour) { // nothing left to host the animation: land at once
        Land(to);
        return;
    }
    auto started = Behaviour->StartCoroutine(UpdateRoutine(difference, to, timer));
    // With `timer` <= 0 the routine may already be done. Storing only an unfinished one keeps a
    // handle that a completion handler has just set by starting another update.
    if (started && !started->done()) _routine = std::move(started);
}

Engine::Routine ScientificNumberAnimator::UpdateRoutine(ScientificFloat difference, ScientificFloat to, float timer) {
    const float total = timer;
    float remaining = timer;
    while (remaining > 0.0f) {
        co_yield nullptr;
        const float dt = Engine::Time::deltaTime();
        remaining -= dt;
        // With `timer` 1 and frames of 0.3 s, four steps add 1.2 times the difference; Land
        // corrects the overshoot in the same pass.
        Value = Value + difference * ScientificFloat(dt / total);
        Show();
    }
    Land(to);
}

void ScientificNumberAnimator::Land(const ScientificFloat& to) {
    Value.SetPrefix(to.Prefix());
    Value.SetPower(to.Power());
    Show();
    // Forget the routine before announcing, so that a handler may start the next update.
    _routine.reset();
    UpdateComplete.Raise();
}

// Value stays where it is and a running routine goes on; the waiting callbacks run now and not
// again at the landing.
void ScientificNumberAnimator::Dispose() { UpdateComplete.Raise(); }

} // namespace FloatingPoint
