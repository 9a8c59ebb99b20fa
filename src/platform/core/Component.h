#pragma once
// A piece of behaviour on a GameObject. The runtime calls its hooks:
//   Awake        once, when its object is first active in the hierarchy (or at once when added to one)
//   OnEnable     each time it becomes enabled and active
//   Start        once, before its first Update, in the frame after it was enabled (or that frame)
//   FixedUpdate  every fixed step (0.02 s of scaled time by default)
//   Update / LateUpdate  every frame while enabled and active
//   OnDisable    each time it stops being enabled and active (also before OnDestroy)
//   OnDestroy    once, at the end of the frame in which it (or its object) was destroyed
// plus trigger and application callbacks. Components are owned by their GameObject.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Object.h"

namespace Engine {

class GameObject;
class Transform;
class Collider;
class Coroutine;
class Routine;
using CoroutineHandle = std::shared_ptr<Coroutine>;

class Component : public Object {
public:
    Component();
    ~Component() override;

    GameObject* gameObject() const { return _gameObject; }
    Transform* transform() const;
    const std::string& tag() const;
    bool CompareTag(const std::string& t) const { return tag() == t; }

    // Behaviour switch. Disabled components get no Update/LateUpdate/FixedUpdate.
    bool enabled() const { return _enabled; }
    void SetEnabled(bool on);
    bool isActiveAndEnabled() const;

    template <class T> T* GetComponent() const;
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> T* GetComponentInParent() const;
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;

    // Routines hosted on this component. The first step runs inside the call. They stop when the
    // object is deactivated or destroyed (not when the component is merely disabled).
    CoroutineHandle StartCoroutine(Routine routine);
    void StopCoroutine(const CoroutineHandle& handle);
    void StopAllCoroutines();

    // Lifecycle hooks (see the file comment).
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEnter(Collider& /*other*/) {}
    virtual void OnTriggerExit(Collider& /*other*/) {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationFocus(bool /*focused*/) {}
    virtual void OnApplicationQuit() {}

    // Runtime bookkeeping (not for game code).
    bool awoken() const { return _awoken; }
    bool started() const { return _started; }
    bool isEnabledActive() const { return _enabledActive; }

private:
    friend class GameObject;
    friend class Runtime;
    void SyncEnabledActive(); // runs OnEnable/OnDisable when the effective state flips
    GameObject* _gameObject = nullptr;
    bool _enabled = true;
    bool _awoken = false;
    bool _started = false;
    bool _enabledActive = false;
    bool _destroyHooksRun = false;
    size_t _slot = static_cast<size_t>(-1); // index in the runtime's component list
};

} // namespace Engine
