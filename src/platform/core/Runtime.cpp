/*
 * Drives the frame loop and owns the two scenes, the routine scheduler and the hooks of the one
 * current runtime. Frame reads the clock, runs the fixed steps that are due, then Start, Update,
 * routines, LateUpdate and render hooks, and only then frees doomed objects and compacts the
 * component list. Components sit in a flat list of raw pointers whose vacated slots stay null
 * until that compaction, so index loops survive hooks that add or destroy components. Destroy
 * requests mark objects at once or when their delay ends; DestroyNow runs the hooks and frees the
 * memory.
 */
#include "platform/core/Runtime.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <stdexcept>

#include "platform/core/Debug.h"
#include "platform/routines/Scheduler.h"
#include "platform/time/Time.h"

namespace Engine {

Runtime* Runtime::_current = nullptr;

namespace {
// Serials of runtimes and of their state generations; never reused within the process.
uint64_t NextSerial() {
    static std::atomic<uint64_t> next{1};
    return next++;
}
} // namespace

Runtime::Runtime(std::unique_ptr<Clock> clock) : _clock(std::move(clock)), _serial(NextSerial()) {
    assert(!_current && "only one Runtime may be current at a time");
    _current = this;
    // Taken now so that the first frame measures only the time since construction.
    _time.lastClock = _clock->Seconds();
    _routines = std::make_unique<RoutineScheduler>();
    _persistent = std::make_unique<Scene>("DontDestroyOnLoad");
    _active = std::make_unique<Scene>("Main");
}

Runtime::~Runtime() {
    // The scenes are cleared while _current is still set, so code run by the clearing can still
    // call Get, which throws once it is null.
    _active->Clear();
    _persistent->Clear();
    // Shutdown callbacks reset static services; run them newest first, as a stack unwinds. A reset
    // that touches another, already reset service registers that one's reset again: run those
    // too (in later rounds), so that no service is left marked as registered with a dead runtime.
    // Two resets that keep re-registering each other would never end: a few rounds suffice.
    for (int rounds = 0; !_shutdown.empty() && rounds < 8; ++rounds) {
        auto round = std::move(_shutdown);
        _shutdown.clear();
        for (auto it = round.rbegin(); it != round.rend(); ++it) (*it)();
    }
    EndStates(true);
    EndStates(false);
    _serial = NextSerial();
    _routines.reset();
    _active.reset();
    _persistent.reset();
    _components.clear();
    _current = nullptr;
}

// Ends the states of one kind (those that end first, or all that are left), newest first. A
// destructor that makes another state adds it at the end: it is ended next. A new serial before
// each one, so that no lookup finds a state that is going.
void Runtime::EndStates(bool endsFirst) {
    for (int left = 10000; left > 0; --left) {
        auto it = std::find_if(_states.rbegin(), _states.rend(), [&](const StateSlot& s) { return s.endsFirst || !endsFirst; });
        if (it == _states.rend()) return;
        _serial = NextSerial();
        // Moved out and erased before it is destroyed, so the list is consistent if the destructor
        // adds another state.
        auto value = std::move(it->value);
        _states.erase(std::next(it).base());
        value.reset();
    }
}

Runtime& Runtime::Get() {
    if (!_current) throw std::logic_error("no engine Runtime is running");
    return *_current;
}

void Runtime::Register(Component* c) {
    c->_slot = _components.size();
    _components.push_back(c);
}

void Runtime::Unregister(Component* c) {
    if (c->_slot < _components.size() && _components[c->_slot] == c) {
        // The slot is nulled rather than erased, so other components keep their index and running
        // loops stay valid until Compact.
        _components[c->_slot] = nullptr;
        _componentsDirty = true;
    }
}

Scene* Runtime::ReplaceActiveScene(const std::string& name) {
    // Cleared while it is still the active scene; the persistent scene is left alone, so its
    // objects carry over.
    _active->Clear();
    _active = std::make_unique<Scene>(name);
    return _active.get();
}

int Runtime::AddHook(Phase phase, std::function<void()> fn, int order) {
    Hook h{_nextHookId++, phase, order, std::move(fn)};
    // upper_bound places the hook after those of equal phase and order, so ties run in the order
    // they were added.
    auto pos = std::upper_bound(_hooks.begin(), _hooks.end(), h, [](const Hook& a, const Hook& b) {
        return a.phase != b.phase ? a.phase < b.phase : a.order < b.order;
    });
    _hooks.insert(pos, std::move(h));
    return _hooks.empty() ? 0 : _nextHookId - 1;
}

void Runtime::RemoveHook(int id) {
    _hooks.erase(std::remove_if(_hooks.begin(), _hooks.end(), [&](const Hook& h) { return h.id == id; }), _hooks.end());
}

void Runtime::RunHooks(Phase p) {
    // Copy: a hook may add or remove hooks.
    std::vector<std::function<void()>> fns;
    // A hook added during a phase waits until that phase next runs; one removed before its turn
    // still runs this time.
    for (auto& h : _hooks)
        if (h.phase == p) fns.push_back(h.fn);
    for (auto& f : fns) f();
}

void Runtime::ForEachActive(const std::function<void(Component*)>& fn) {
    // The count is taken first, so components registered by fn wait for the next pass.
    size_t n = _components.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = _components[i];
        if (c && c->_enabledActive && !c->IsDestroyed()) fn(c);
    }
}

void Runtime::RunStarts() {
    // Start may queue further components; looping until the queue is empty starts those in the
    // same pass.
    while (!_startQueue.empty()) {
        auto queue = std::move(_startQueue);
        _startQueue.clear();
        for (auto& r : queue) {
            Component* c = r.Get();
            if (!c || c->_started || !c->_enabledActive) continue;
            c->_started = true;
            c->Start();
        }
    }
}

void Runtime::FixedStep() {
    auto& s = _time;
    // Code run inside the step reads the fixed step as deltaTime; the frame's own value is put
    // back for Update.
    double savedDelta = s.deltaTime;
    s.deltaTime = s.fixedDeltaTime;
    s.inFixedStep = true;
    RunStarts();
    size_t n = _components.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = _components[i];
        if (c && c->_enabledActive && c->_started && !c->IsDestroyed()) c->FixedUpdate();
    }
    RunHooks(Phase::FixedStep);
    _routines->StepFixed();
    s.inFixedStep = false;
    s.deltaTime = savedDelta;
}

void Runtime::Frame() {
    _inFrame = true;
    auto& s = _time;
    _clock->BeginFrame();
    double now = _clock->Seconds();
    double raw = std::max(0.0, now - s.lastClock);
    s.lastClock = now;
    s.unscaledDeltaTime = raw;
    // With raw 0.5, a maximum of 0.1 and a scale of 0.5, scaled time moves by 0.05 while unscaled
    // time gains the full 0.5.
    s.deltaTime = std::min(raw, s.maximumDeltaTime) * s.timeScale;
    s.time += s.deltaTime;
    s.unscaledTime += raw;
    s.frameCount++;

    RunHooks(Phase::Input);

    // Fixed steps catch up with scaled time (a small tolerance absorbs float drift of the sums).
    if (s.fixedDeltaTime > 0)
        while (s.fixedTime + s.fixedDeltaTime <= s.time + 1e-7) {
            // With a step of 0.02 and time going from 0 to 0.05, steps run at 0.02 and 0.04; the
            // remaining 0.01 carries over to the next frame.
            s.fixedTime += s.fixedDeltaTime;
            FixedStep();
        }

    RunHooks(Phase::PreUpdate);
    RunStarts();
    {
        size_t n = _components.size();
        for (size_t i = 0; i < n; ++i) {
            Component* c = _components[i];
            if (c && c->_enabledActive && c->_started && !c->IsDestroyed()) c->Update();
        }
    }
    _routines->StepFrame();
    RunHooks(Phase::Tweens);
    {
        size_t n = _components.size();
        for (size_t i = 0; i < n; ++i) {
            Component* c = _components[i];
            if (c && c->_enabledActive && c->_started && !c->IsDestroyed()) c->LateUpdate();
        }
    }
    RunHooks(Phase::LateUpdate);
    RunHooks(Phase::Render);
    _routines->StepEndOfFrame();
    ProcessDestroyQueue();
    Compact();
    RunHooks(Phase::EndFrame);
    _inFrame = false;
}

void Runtime::RunUntilQuit(long maxFrames) {
    long n = 0;
    // A maxFrames of zero or less means no limit. Quit is tested between frames, so a frame that
    // requests it still completes.
    while (!_quitRequested && (maxFrames <= 0 || n < maxFrames)) {
        Frame();
        ++n;
    }
}

void Runtime::SendQuit() {
    ForEachActive([](Component* c) { c->OnApplicationQuit(); });
    Quitting.Raise();
}
void Runtime::SendPause(bool paused) {
    ForEachActive([&](Component* c) { c->OnApplicationPause(paused); });
    PauseChanged.Raise(paused);
}
void Runtime::SendFocus(bool focused) {
    ForEachActive([&](Component* c) { c->OnApplicationFocus(focused); });
    FocusChanged.Raise(focused);
}

GameObject* Runtime::FindGameObject(const std::string& name) const {
    // The active scene is searched first, so its object wins when both scenes have the name.
    for (Scene* sc : {_active.get(), _persistent.get()})
        for (auto& o : sc->objects())
            if (!o->IsDestroyed() && o->activeInHierarchy() && o->Name() == name) return o.get();
    return nullptr;
}

// Marks `obj` (and, for an object, everything under it) destroyed so that refs read null now.
static void MarkTree(Object* obj, std::vector<Object*>& out) {
    if (auto* t = dynamic_cast<Transform*>(obj)) obj = t->gameObject();
    // A subtree that is already marked is skipped, so a repeated request does not queue the same
    // object twice.
    if (obj->IsDestroyed()) return;
    out.push_back(obj);
    if (auto* go = dynamic_cast<GameObject*>(obj)) {
        for (auto& c : go->components()) c->Object::Life()->ptr = nullptr;
        go->Life()->ptr = nullptr;
        for (Transform* ch : go->transform()->children()) MarkTree(ch->gameObject(), out);
    } else {
        obj->Life()->ptr = nullptr;
    }
}

void Runtime::ScheduleDestroy(Object* obj, double at) {
    if (at >= 0) {
        // A delayed request marks nothing yet: refs stay alive until ProcessDestroyQueue passes it
        // back with -1.
        _delayed.push_back({Ref<Object>(obj), obj, at});
        return;
    }
    std::vector<Object*> marked;
    MarkTree(obj, marked);
    // Only the top object is queued, because DestroyNow finds everything below it.
    if (!marked.empty()) _doomed.push_back(marked.front());
}

void Runtime::DestroyNow(Object* obj) {
    if (auto* t = dynamic_cast<Transform*>(obj)) obj = t->gameObject();
    if (auto* go = dynamic_cast<GameObject*>(obj)) {
        // The list grows while it is walked, so parents come before their children and the reverse
        // walk below frees children first.
        std::vector<GameObject*> all{go};
        for (size_t i = 0; i < all.size(); ++i)
            for (Transform* ch : all[i]->transform()->children()) all.push_back(ch->gameObject());
        for (GameObject* g : all) g->Life()->ptr = nullptr;
        // OnDisable for everything first, then OnDestroy, as the usual engines do.
        for (GameObject* g : all)
            for (auto& c : g->components()) {
                c->Life()->ptr = nullptr;
                if (c->_enabledActive) { c->_enabledActive = false; c->OnDisable(); }
                _routines->StopAll(c.get());
            }
        for (GameObject* g : all)
            for (size_t i = 0; i < g->components().size(); ++i) {
                Component* c = g->components()[i].get();
                // The flag limits OnDestroy to one call, and a component that was never awoken
                // gets none.
                if (c->_awoken && !c->_destroyHooksRun) { c->_destroyHooksRun = true; c->OnDestroy(); }
            }
        go->transform()->DetachFromParent();
        Scene* sc = go->scene();
        // Children first so that no parent is freed under a live child.
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            // Pending entries go before the memory does, or the queues would keep pointers to
            // freed objects.
            ForgetDoomed(*it);
            for (auto& c : (*it)->components()) ForgetDoomed(c.get());
            auto owned = (*it)->scene()->Take(*it);
            owned.reset();
        }
        (void)sc;
        return;
    }
    if (auto* c = dynamic_cast<Component*>(obj)) {
        GameObject* go = c->gameObject();
        c->Life()->ptr = nullptr;
        if (c->_enabledActive) { c->_enabledActive = false; c->OnDisable(); }
        _routines->StopAll(c);
        if (c->_awoken && !c->_destroyHooksRun) { c->_destroyHooksRun = true; c->OnDestroy(); }
        ForgetDoomed(c);
        if (go) {
            auto& v = go->_components;
            v.erase(std::remove_if(v.begin(), v.end(), [&](auto& p) { return p.get() == c; }), v.end());
        }
        return;
    }
    // Plain objects (assets) are owned elsewhere; marking them is all destruction means.
    obj->Life()->ptr = nullptr;
}

void Runtime::ForgetDoomed(Object* o) {
    _doomed.erase(std::remove(_doomed.begin(), _doomed.end(), o), _doomed.end());
    // Delayed entries are blanked, not erased; ProcessDestroyQueue drops them when their time
    // comes.
    for (auto& p : _delayed)
        if (p.raw == o) p.raw = nullptr;
}

void Runtime::ProcessDestroyQueue() {
    double now = Time::timeAsDouble();
    for (size_t i = 0; i < _delayed.size();) {
        if (_delayed[i].at <= now + 1e-7) {
            auto p = _delayed[i];
            _delayed.erase(_delayed.begin() + static_cast<long>(i));
            // The ref is null if the target was destroyed while waiting, and then nothing is left
            // to do.
            if (p.obj && p.raw) ScheduleDestroy(p.raw, -1.0);
        } else {
            ++i;
        }
    }
    // OnDisable or OnDestroy may doom more objects; looping until none are left frees those in
    // this frame too.
    while (!_doomed.empty()) {
        auto doomed = std::move(_doomed);
        _doomed.clear();
        for (Object* o : doomed) DestroyNow(o);
    }
}

void Runtime::Compact() {
    if (!_componentsDirty) return;
    size_t w = 0;
    for (size_t r = 0; r < _components.size(); ++r) {
        if (Component* c = _components[r]) {
            // Live pointers slide down in order: [A, null, B] becomes [A, B] and B's slot goes
            // from 2 to 1. Unregister finds a component by this index, so it must match.
            c->_slot = w;
            _components[w++] = c;
        }
    }
    _components.resize(w);
    _componentsDirty = false;
}

} // namespace Engine
