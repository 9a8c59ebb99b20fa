#pragma once
// Base of scene components expected once per scene (game controller, input controller, ...).
//
//   class GameController : public ZaltroUtils::SingletonBehaviour<GameController> {
//   protected:
//       void OnAwake() override { ... one-time set-up ... }
//   };
//   GameController::Instance()->...
//
// Instance() returns the stored instance while its object is alive; otherwise it searches the
// loaded scenes for the first active T (or subclass), stores it and runs its OnAwake(). When there
// is none it logs "An instance of <T> is needed in the scene, but there is none." straight to the
// engine's error channel (whatever ZalLog's switch says) and returns null; every read searches and
// logs again. A later duplicate destroys its own object when it is created; the first one stays.
// The slot does not keep the object alive across scene changes: a derived class that must survive
// marks its object in OnAwake. The slot is state of the current run (Engine::RunState).
//
// Derived classes put their set-up in OnAwake, not Awake; one that overrides Awake must call
// SingletonBehaviour<T>::Awake() first.
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Runtime.h"
#include "util/RuntimeReset.h"
#include "util/TypeName.h"

namespace ZaltroUtils {

template <class T>
class SingletonBehaviour : public Engine::Component {
public:
    static T* Instance() {
        Engine::Ref<T>& slot = Slot();
        T* stored = slot.Get();
        if (stored && stored->gameObject() && !stored->gameObject()->IsDestroyed()) return stored;
        T* found = Engine::FindObjectOfType<T>();
        slot = Engine::Ref<T>(found);
        if (found) {
            static_cast<SingletonBehaviour<T>*>(found)->OnAwake();
        } else {
            Engine::Debug::LogError("An instance of " + TypeName<T>() + " is needed in the scene, but there is none.");
        }
        return slot.Get();
    }

    // Replaces the stored instance (null empties the slot; the next read searches).
    static void SetInstance(T* value) { Slot() = Engine::Ref<T>(value); }

    // Creation: finds the singleton (running OnAwake on it when it was not stored yet) and removes
    // this object when another instance holds the slot.
    void Awake() override {
        T* inst = Instance();
        if (!inst) return;
        if (static_cast<Engine::Component*>(inst) != static_cast<Engine::Component*>(this))
            Engine::Destroy(gameObject());
    }

protected:
    // One-time set-up; runs each time a lookup stores a new instance.
    virtual void OnAwake() {}

private:
    // The stored instance belongs to the current run (Engine::RunState).
    struct InstanceSlot {
        Engine::Ref<T> instance;
    };
    static Engine::Ref<T>& Slot() { return Engine::RunState<InstanceSlot>().instance; }
};

} // namespace ZaltroUtils
