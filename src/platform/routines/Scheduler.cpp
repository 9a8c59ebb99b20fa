/*
 * Runs routines for their host components, each as a stack of nested routines with one current
 * wait. Start takes the first step at once and queues what is still waiting; the frame-loop entry
 * points then pass through StepList, which picks the entries of one wait kind, checks the host,
 * asks Ready and calls Advance. Routine code may start or stop routines during a pass, so while
 * _stepping is set new entries go to _incoming and finished ones are only flagged, to be erased
 * when the pass ends.
 */
#include "platform/routines/Scheduler.h"

#include <algorithm>
#include <exception>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/time/Time.h"

namespace Engine {

namespace {
constexpr double kEps = 1e-7; // absorbs float drift of summed frame times
// Merges several lambdas into one visitor for std::visit. A lambda naming the exact type wins over
// the generic const auto& one, which catches the remaining alternatives.
template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;
} // namespace

CoroutineHandle RoutineScheduler::Start(Component* host, Routine r) {
    auto handle = std::make_shared<Coroutine>();
    // Refused starts still return a handle, already done, so a caller waiting on it goes on
    // instead of hanging.
    if (!r.valid()) { handle->_done = true; return handle; }
    if (!host || host->IsDestroyed() || !host->gameObject() || !host->gameObject()->activeInHierarchy()) {
        Debug::LogError("Coroutine couldn't be started because the game object '" +
                        (host && host->gameObject() ? host->gameObject()->Name() : std::string("?")) + "' is inactive!");
        handle->_done = true;
        return handle;
    }
    auto run = std::make_unique<Running>();
    run->handle = handle;
    run->host = Ref<Component>(host);
    run->hostRaw = host;
    run->stack.push_back(std::make_shared<Routine>(std::move(r)));
    if (!Advance(*run)) {
        handle->_done = true;
        return handle;
    }
    if (handle->_done) return handle; // stopped from inside its own first step
    (_stepping ? _incoming : _running).push_back(std::move(run));
    return handle;
}

bool RoutineScheduler::Advance(Running& r) {
    while (!r.stack.empty()) {
        // This copy keeps the routine alive while it runs: a Stop or StopAll called from its body
        // clears the stack, and destroying an executing coroutine is undefined behaviour.
        auto top = r.stack.back();
        bool more = false;
        try {
            more = top->MoveNext();
        } catch (const std::exception& e) {
            Debug::LogException(std::string("Exception in routine ") + top->FunctionName() + ": " + e.what());
            // The whole chain ends here, so a parent routine cannot catch what its nested routine
            // threw.
            r.stack.clear();
            return false;
        }
        if (r.handle->_done) return false; // stopped during the step
        if (!more) {
            r.stack.pop_back();
            continue; // the parent goes on at once
        }
        const YieldInstruction& y = top->Current();
        if (auto* nested = std::get_if<std::shared_ptr<Routine>>(&y)) {
            // The nested routine takes its first step in the same call. If A yields B and B yields
            // a two-second wait, the stack is A, B and the entry waits on B's two seconds; when B
            // ends, A resumes without losing a frame.
            auto n = *nested;
            r.stack.push_back(n);
            continue;
        }
        r.wait = y;
        r.sinceFrame = Time::frameCount();
        // Reset on every wait, since the previous one may have been Fixed or EndOfFrame.
        r.kind = WaitKind::Frame;
        std::visit(Overloaded{
                       [&](const WaitForSeconds& w) { r.until = Time::timeAsDouble() + w.seconds; },
                       [&](const WaitForSecondsRealtime& w) { r.until = Time::realtimeSinceStartupAsDouble() + w.seconds; },
                       [&](const WaitForFixedUpdate&) { r.kind = WaitKind::Fixed; },
                       [&](const WaitForEndOfFrame&) { r.kind = WaitKind::EndOfFrame; },
                       [&](const auto&) {},
                   },
                   r.wait);
        return true;
    }
    return false;
}

bool RoutineScheduler::Ready(Running& r) {
    // These two need no frame check: a pass visits an entry once, so the earliest resume is the
    // next pass of that kind, possibly within the same frame.
    if (r.kind == WaitKind::Fixed || r.kind == WaitKind::EndOfFrame) return true;
    if (r.sinceFrame >= Time::frameCount()) return false; // never resume in the frame the wait began
    // Empty predicates and null pointers count as satisfied, so such a wait costs one frame. For
    // timed waits, with until at 10.5 a clock reading of 10.49999995 already passes thanks to
    // kEps.
    return std::visit(Overloaded{
                          [](const std::monostate&) { return true; },
                          [&](const WaitForSeconds&) { return Time::timeAsDouble() + kEps >= r.until; },
                          [&](const WaitForSecondsRealtime&) { return Time::realtimeSinceStartupAsDouble() + kEps >= r.until; },
                          [](const WaitUntil& w) { return !w.predicate || w.predicate(); },
                          [](const WaitWhile& w) { return !w.predicate || !w.predicate(); },
                          [](const std::shared_ptr<CustomYieldInstruction>& c) { return !c || !c->keepWaiting(); },
                          [](const CoroutineHandle& h) { return !h || h->done(); },
                          [](const auto&) { return true; },
                      },
                      r.wait);
}

// Destroys the routines but leaves the entry in its list; erasing is up to the caller, because
// StepList may be walking that list.
void RoutineScheduler::Finish(Running& r, bool stopped) {
    r.handle->_done = true;
    r.handle->_stopped = stopped;
    r.stack.clear();
}

void RoutineScheduler::StepList(WaitKind kind) {
    _stepping = true;
    size_t n = _running.size();
    for (size_t i = 0; i < n; ++i) {
        Running* r = _running[i].get();
        if (!r || r->handle->_done || r->kind != kind) continue;
        Component* host = r->host.Get();
        // An inactive host ends its routines for good rather than pausing them: activating it
        // again does not bring them back.
        if (!host || !host->gameObject() || !host->gameObject()->activeInHierarchy()) {
            Finish(*r, true);
            continue;
        }
        if (!Ready(*r)) continue;
        // Passing the current flag on keeps a stop made during the step marked as stopped, while a
        // normal end stays false.
        if (!Advance(*r)) Finish(*r, r->handle->_stopped);
    }
    _stepping = false;
    _running.erase(std::remove_if(_running.begin(), _running.end(), [](auto& p) { return !p || p->handle->_done; }),
                   _running.end());
    for (auto& p : _incoming)
        if (!p->handle->_done) _running.push_back(std::move(p));
    _incoming.clear();
}

void RoutineScheduler::StepFrame() { StepList(WaitKind::Frame); }
void RoutineScheduler::StepFixed() { StepList(WaitKind::Fixed); }
void RoutineScheduler::StepEndOfFrame() { StepList(WaitKind::EndOfFrame); }

void RoutineScheduler::Stop(const CoroutineHandle& h) {
    if (!h || h->_done) return;
    // Set before the stack is cleared; when a routine stops itself, Advance sees this flag after
    // the step and leaves the emptied stack alone.
    h->_done = true;
    h->_stopped = true;
    auto drop = [&](std::vector<std::unique_ptr<Running>>& v) {
        for (auto& p : v)
            if (p && p->handle == h) p->stack.clear();
        if (!_stepping)
            v.erase(std::remove_if(v.begin(), v.end(), [&](auto& p) { return p && p->handle == h; }), v.end());
    };
    drop(_running);
    drop(_incoming);
}

void RoutineScheduler::StopAll(const Component* host) {
    auto drop = [&](std::vector<std::unique_ptr<Running>>& v) {
        // Compares the raw pointer without dereferencing it, so the match does not depend on what
        // the host Ref still resolves to.
        for (auto& p : v)
            if (p && p->hostRaw == host && !p->handle->_done) Finish(*p, true);
        if (!_stepping)
            v.erase(std::remove_if(v.begin(), v.end(), [&](auto& p) { return p && p->handle->_done; }), v.end());
    };
    drop(_running);
    drop(_incoming);
}

size_t RoutineScheduler::runningCount() const {
    size_t n = 0;
    for (auto& p : _running)
        if (p && !p->handle->_done) ++n;
    return n + _incoming.size();
}

} // namespace Engine
