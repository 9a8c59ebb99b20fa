/*
 * Drives one routine, with the routines nested in it, on behalf of its handle. Start hands Wrapper
 * to the worker host; Wrapper steps the innermost routine, passes its wait on to the host and
 * repeats until the stack is empty or Stop has cleared the running flag, then reports the end.
 */
#include "scheduling/ZalCoroutine.h"

#include <vector>

#include "scheduling/CoroutineWorker.h"

namespace ZaltroCoroutine {

ZalCoroutine::ZalCoroutine(std::string key, Engine::Routine iEnumerator, OnFinishedCallback callback)
    : Key(std::move(key)), Callback(std::move(callback)), _iEnumerator(std::move(iEnumerator)) {}

// The flag is set first because Wrapper tests it after its opening frame; a Stop within that frame
// means the routine is never stepped. The shared pointer handed over keeps the handle alive as
// long as the wrapper exists.
void ZalCoroutine::Start() {
    _running = true;
    CoroutineWorker::Instance()->StartCoroutine(Wrapper(shared_from_this()));
}

void ZalCoroutine::Stop() {
    _running = false;
    _stopped = true;
}

Engine::Routine ZalCoroutine::Wrapper(ZalCoroutinePtr self) {
    // The first step of the wrapped routine runs one frame after the start, never inside it.
    co_yield nullptr;
    // Nested routines are stepped here rather than by the host, so that a stop also halts them.
    std::vector<std::shared_ptr<Engine::Routine>> stack;
    // An invalid routine leaves the stack empty, and the wrapper then ends like a finished one.
    if (_iEnumerator.valid()) stack.push_back(std::make_shared<Engine::Routine>(std::move(_iEnumerator)));
    while (_running) {
        Engine::YieldInstruction wait;
        bool yielded = false;
        while (!stack.empty() && _running) {
            auto top = stack.back();
            if (!top->MoveNext()) {
                stack.pop_back(); // the parent goes on at once
                continue;
            }
            const Engine::YieldInstruction& y = top->Current();
            if (auto* nested = std::get_if<std::shared_ptr<Engine::Routine>>(&y)) {
                stack.push_back(*nested);
                continue;
            }
            wait = y;
            yielded = true;
            break;
        }
        // Nothing to wait for: either the outermost routine has ended or a stop broke off the
        // stepping.
        if (!yielded) {
            _running = false;
            break;
        }
        // Handed on as its concrete type; a wait of none of these types costs one frame.
        if (auto* s = std::get_if<Engine::WaitForSeconds>(&wait)) co_yield *s;
        else if (auto* r = std::get_if<Engine::WaitForSecondsRealtime>(&wait)) co_yield *r;
        else if (auto* u = std::get_if<Engine::WaitUntil>(&wait)) co_yield std::move(*u);
        else if (auto* w = std::get_if<Engine::WaitWhile>(&wait)) co_yield std::move(*w);
        else if (auto* e = std::get_if<Engine::WaitForEndOfFrame>(&wait)) co_yield *e;
        else if (auto* f = std::get_if<Engine::WaitForFixedUpdate>(&wait)) co_yield *f;
        else if (auto* c = std::get_if<std::shared_ptr<Engine::CustomYieldInstruction>>(&wait)) co_yield *c;
        else if (auto* h = std::get_if<Engine::CoroutineHandle>(&wait)) co_yield *h;
        else co_yield nullptr;
    }
    // The wrapper's hold on the routines ends before the callbacks run.
    stack.clear();
    if (Callback) Callback(_stopped);
    Finished.Raise(self, _stopped);
}

} // namespace ZaltroCoroutine
