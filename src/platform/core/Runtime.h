#pragma once
// The frame loop and everything that lives for one run of the engine.
//
// Frame order:
//   Input (OS events, pointer dispatch)
//   → fixed steps while due: component FixedUpdate, FixedStep hooks (physics triggers), fixed waits
//   → Start of new components, component Update
//   → routines → Tweens hooks (tweens, delayed calls)
//   → component LateUpdate, LateUpdate hooks (camera brain)
//   → Render hooks → end-of-frame waits → destroyed objects removed, EndFrame hooks.
//
// Subsystems (physics, tweens, input, rendering, HTTP) plug in through AddHook so that this file
// never needs to know them. Exactly one Runtime is current at a time; game code reaches it through
// the static facades (Time, Destroy, FindObjectOfType, ...).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/Scene.h"
#include "platform/time/TimeState.h"

namespace Engine {

class Clock;
class RoutineScheduler;

// When a run's state ends, relative to the run's other states (see Runtime::State). A state type
// says so with a member `static constexpr Engine::StateEnd End = Engine::StateEnd::First;`.
enum class StateEnd {
    WithTheOthers, // newest first, after the scenes (the default)
    First,         // before every other state, newest first: caches of GPU data (textures, sprites),
                   // so that they go while whatever made or draws them still exists
};

enum class Phase {
    Input,      // start of frame
    FixedStep,  // inside each fixed step, after component FixedUpdate
    PreUpdate,  // after fixed steps, before Start/Update
    Tweens,     // after routines
    LateUpdate, // after component LateUpdate
    Render,
    EndFrame,   // after end-of-frame waits and object removal
};

class Runtime {
public:
    // Makes a runtime current. `clock` decides whether time is real or manual.
    explicit Runtime(std::unique_ptr<Clock> clock);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    static Runtime* Current() { return _current; }
    static Runtime& Get();

    // --- scenes ---
    Scene* activeScene() const { return _active.get(); }
    Scene* persistentScene() const { return _persistent.get(); }
    // Destroys the active scene's objects (hooks inside the call) and starts an empty scene.
    Scene* ReplaceActiveScene(const std::string& name);
    std::vector<Scene*> scenes() const { return {_active.get(), _persistent.get()}; }

    // --- frame loop ---
    void Frame();
    // Runs frames until Quit is requested (or `maxFrames` frames, when > 0).
    void RunUntilQuit(long maxFrames = 0);
    void RequestQuit() { _quitRequested = true; }
    bool quitRequested() const { return _quitRequested; }
    // Normal quit path: OnApplicationQuit on every component, then the Quit event.
    void SendQuit();
    void SendPause(bool paused);
    void SendFocus(bool focused);
    Event<bool> PauseChanged;
    Event<bool> FocusChanged;
    Event<> Quitting;

    // Adds a subsystem step; lower `order` runs first within a phase. Returns an id for RemoveHook.
    int AddHook(Phase phase, std::function<void()> fn, int order = 0);
    void RemoveHook(int id);

    // Runs `fn` when this runtime is destroyed, after the scenes and before the states. Prefer a
    // state (State<T>), which needs no reset; this is for a service that cannot hold one yet.
    void OnShutdown(std::function<void()> fn) { _shutdown.push_back(std::move(fn)); }

    // The run's state of a static facade: one T per Runtime (and per `owner`, for a facade with
    // several instances, such as a static event), value-initialised at first use and destroyed
    // with the Runtime, so every run starts from T's initial state with nothing to reset. States
    // end after the scenes and the shutdown callbacks: first those whose T::End is
    // StateEnd::First, newest first, then the others, newest first (a state made while the run
    // ends is ended too). Facades reach it through Engine::RunState<T>().
    template <class T> T& State(const void* owner = nullptr) {
        // The last state found for T: facades reach theirs many times a frame.
        thread_local struct { uint64_t serial = 0; const void* owner = nullptr; T* state = nullptr; } last;
        if (last.serial == _serial && last.owner == owner) return *last.state;
        T* found = nullptr;
        for (auto& slot : _states)
            if (slot.type == &StateKey<T> && slot.owner == owner) {
                found = static_cast<T*>(slot.value.get());
                break;
            }
        if (!found) {
            auto value = std::make_shared<T>();
            found = value.get();
            _states.push_back({&StateKey<T>, owner, std::move(value), EndsFirst<T>()});
        }
        last = {_serial, owner, found};
        return *found;
    }

    Clock& clock() { return *_clock; }
    // The frame's time of this run (Engine::Time reads it).
    TimeState& time() { return _time; }
    RoutineScheduler& routines() { return *_routines; }

    // Internal registration used by components and objects.
    void Register(Component* c);
    void Unregister(Component* c);
    void QueueStart(Component* c) { _startQueue.push_back(Ref<Component>(c)); }
    void ScheduleDestroy(Object* obj, double atScaledTime);
    void DestroyNow(Object* obj);
    bool inFrame() const { return _inFrame; }

    template <class T> T* FindObjectOfType(bool includeInactive = false) const {
        for (auto* c : _components)
            if (c && !c->IsDestroyed() && (includeInactive || c->gameObject()->activeInHierarchy()))
                if (auto* p = dynamic_cast<T*>(c)) return p;
        return nullptr;
    }
    template <class T> std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        for (auto* c : _components)
            if (c && !c->IsDestroyed() && (includeInactive || c->gameObject()->activeInHierarchy()))
                if (auto* p = dynamic_cast<T*>(c)) out.push_back(p);
        return out;
    }
    GameObject* FindGameObject(const std::string& name) const;

private:
    struct Hook { int id; Phase phase; int order; std::function<void()> fn; };
    // One address per state type, the same in every translation unit.
    template <class T> static inline const char StateKey = 0;
    struct StateSlot { const void* type; const void* owner; std::shared_ptr<void> value; bool endsFirst; };
    template <class T> static constexpr bool EndsFirst() {
        if constexpr (requires { T::End; }) return T::End == StateEnd::First;
        else return false;
    }
    void EndStates(bool endsFirst);
    void RunHooks(Phase p);
    void FixedStep();
    void ProcessDestroyQueue();
    void Compact();
    void RunStarts();
    void ForgetDoomed(Object* o);
    void ForEachActive(const std::function<void(Component*)>& fn);

    static Runtime* _current;
    std::unique_ptr<Clock> _clock;
    TimeState _time;
    std::unique_ptr<RoutineScheduler> _routines;
    std::unique_ptr<Scene> _persistent;
    std::unique_ptr<Scene> _active;
    std::vector<Component*> _components; // creation order; null slots compacted each frame
    std::vector<Ref<Component>> _startQueue; // enabled, not yet started
    std::vector<Hook> _hooks;
    int _nextHookId = 1;
    struct Pending { Ref<Object> obj; Object* raw; double at; };
    std::vector<Pending> _delayed;  // Destroy with a delay, not yet due
    std::vector<Object*> _doomed;   // due: hooks and removal at the end of this frame
    std::vector<std::function<void()>> _shutdown;
    std::vector<StateSlot> _states; // facades' run state, in order of first use
    uint64_t _serial;               // unique per Runtime and renewed whenever a state goes (see State)
    bool _quitRequested = false;
    bool _inFrame = false;
    bool _componentsDirty = false;
    friend class Component;
};

template <class T> T* FindObjectOfType(bool includeInactive = false) { return Runtime::Get().FindObjectOfType<T>(includeInactive); }

// The current run's T (see Runtime::State). Outside a run (no Runtime current) the callers share
// one process-wide T per owner, so that a facade called before or between runs neither crashes
// nor reaches into the next run.
template <class T> T& RunState(const void* owner = nullptr) {
    if (Runtime* rt = Runtime::Current()) return rt->State<T>(owner);
    static std::map<const void*, T> outsideRun;
    return outsideRun[owner];
}
template <class T> std::vector<T*> FindObjectsOfType(bool includeInactive = false) { return Runtime::Get().FindObjectsOfType<T>(includeInactive); }

} // namespace Engine
