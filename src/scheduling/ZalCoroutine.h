#pragma once
// Handle of one tracked routine of the CoroutineController.
//
// The host runs a wrapper instead of the routine itself: the wrapper waits one frame, then steps the
// routine and waits for whatever it yields until the routine ends or the handle is stopped. A stop
// is noticed when the wrapper next resumes (a pending wait is not cut short) and the routine takes
// no further step. When the wrapper ends it calls Callback(stopped) first and raises Finished after.
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Event.h"
#include "platform/routines/Routine.h"

namespace ZaltroCoroutine {

class ZalCoroutine;
using ZalCoroutinePtr = std::shared_ptr<ZalCoroutine>;
// Completion callback: true when the routine was stopped, false when it ran to its end.
using OnFinishedCallback = std::function<void(bool isStopped)>;

class ZalCoroutine : public std::enable_shared_from_this<ZalCoroutine> {
public:
    // Make with std::make_shared (Start needs a shared owner).
    ZalCoroutine(std::string key, Engine::Routine iEnumerator, OnFinishedCallback callback = nullptr);
    ZalCoroutine(const ZalCoroutine&) = delete;
    ZalCoroutine& operator=(const ZalCoroutine&) = delete;

    const std::string Key;
    OnFinishedCallback Callback;
    // Raised by the handle when its wrapper ends: (handle, isStopped).
    Engine::Event<ZalCoroutinePtr, bool> Finished;

    // Marks the handle running and starts its wrapper on the CoroutineWorker host.
    void Start();
    // Clears running and sets stopped; leaves the controller's registry alone.
    void Stop();

    bool Running() const { return _running; }
    bool Stopped() const { return _stopped; }
    bool Paused() const { return _paused; }

private:
    friend class CoroutineController;
    Engine::Routine Wrapper(ZalCoroutinePtr self);

    Engine::Routine _iEnumerator;
    bool _running = false;
    bool _stopped = false;
    bool _paused = false; // never set; kept for the handle's shape
    Engine::EventToken _controllerToken = 0; // the controller's completion handler on Finished
};

} // namespace ZaltroCoroutine
