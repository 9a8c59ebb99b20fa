/*
 * Keeps a component's effective state, enabled on an active object and not destroyed, in step with
 * its hooks, and passes coroutine calls to the runtime's scheduler with this component as host.
 */
#include "platform/core/Component.h"

#include "platform/core/GameObject.h"
#include "platform/core/Runtime.h"
#include "platform/routines/Scheduler.h"

namespace Engine {

Component::Component() = default;
Component::~Component() {
    if (auto* rt = Runtime::Current()) rt->Unregister(this);
}

Transform* Component::transform() const { return _gameObject ? _gameObject->transform() : nullptr; }

const std::string& Component::tag() const {
    static const std::string none;
    return _gameObject ? _gameObject->tag() : none;
}

void Component::SetEnabled(bool on) {
    if (_enabled == on) return;
    _enabled = on;
    // Before Awake only the flag changes; no hook runs yet.
    if (_awoken) SyncEnabledActive();
}

bool Component::isActiveAndEnabled() const { return _enabledActive; }

void Component::SyncEnabledActive() {
    bool want = _enabled && _gameObject && _gameObject->activeInHierarchy() && !IsDestroyed();
    if (want == _enabledActive) return;
    // Stored before the hooks run, so a hook that calls SetEnabled compares against the new state.
    // Start is queued ahead of OnEnable, and only while it has not run.
    _enabledActive = want;
    if (want) {
        if (!_started) Runtime::Get().QueueStart(this);
        OnEnable();
    } else {
        OnDisable();
    }
}

CoroutineHandle Component::StartCoroutine(Routine routine) {
    return Runtime::Get().routines().Start(this, std::move(routine));
}
void Component::StopCoroutine(const CoroutineHandle& handle) {
    if (handle) Runtime::Get().routines().Stop(handle);
}
void Component::StopAllCoroutines() { Runtime::Get().routines().StopAll(this); }

} // namespace Engine
