#pragma once
// Runs the routines hosted on components. Owned by the Runtime.
#include <memory>
#include <vector>

#include "platform/core/Object.h"
#include "platform/routines/Routine.h"

namespace Engine {

class Component;

class RoutineScheduler {
public:
    // Starts `r` on `host`: its first step runs inside this call.
    CoroutineHandle Start(Component* host, Routine r);
    void Stop(const CoroutineHandle& h);
    void StopAll(const Component* host);

    // Frame-loop entry points.
    void StepFrame();       // after Update
    void StepFixed();       // after each fixed step's FixedUpdate
    void StepEndOfFrame();  // after rendering

    size_t runningCount() const;

private:
    enum class WaitKind { Frame, Fixed, EndOfFrame };
    struct Running {
        CoroutineHandle handle;
        Ref<Component> host;
        const Component* hostRaw = nullptr;
        std::vector<std::shared_ptr<Routine>> stack; // back() is the innermost routine
        YieldInstruction wait;
        WaitKind kind = WaitKind::Frame;
        double until = 0;
        long sinceFrame = 0;
    };
    // Steps the routine until it waits on something not yet satisfied or ends. Returns false if ended.
    bool Advance(Running& r);
    bool Ready(Running& r);
    void Finish(Running& r, bool stopped);
    void StepList(WaitKind kind);
    std::vector<std::unique_ptr<Running>> _running;
    std::vector<std::unique_ptr<Running>> _incoming; // started while a list is being stepped
    bool _stepping = false;
};

} // namespace Engine
