/*
 * Attaches components to an object and carries active-state changes down its hierarchy. Attaching
 * to or activating an object runs Awake once per component before its enabled state is synced, and
 * deactivating also stops the component's routines. Destruction is passed to the current Runtime,
 * which must exist.
 */
#include "platform/core/GameObject.h"

#include "platform/core/Runtime.h"
#include "platform/core/Scene.h"
#include "platform/routines/Scheduler.h"
#include "platform/time/Time.h"

namespace Engine {

GameObject::GameObject(std::string name) {
    SetName(std::move(name));
    // The Transform skips Attach, so it is not registered here and gets no Awake; the component
    // list owns it.
    auto t = std::make_unique<Transform>();
    _transform = t.get();
    _transform->_gameObject = this;
    _transform->SetName(Name());
    _components.push_back(std::move(t));
}

GameObject::~GameObject() = default;

Component* GameObject::Attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->_gameObject = this;
    raw->SetName(Name());
    _components.push_back(std::move(c));
    Runtime::Get().Register(raw);
    if (_activeInHierarchy) {
        // Set before the call so that a nested RefreshActive from Awake does not awaken it again.
        raw->_awoken = true;
        raw->Awake();
        raw->SyncEnabledActive();
    }
    return raw;
}

void GameObject::SetActive(bool on) {
    if (_activeSelf == on) return;
    _activeSelf = on;
    RefreshActive();
}

void GameObject::RefreshActive() {
    if (IsDestroyed()) return;
    Transform* p = _transform->parent();
    // An object switched on under an inactive parent stays inactive; when the result is unchanged,
    // the children need no visit.
    bool now = _activeSelf && (!p || p->gameObject()->activeInHierarchy());
    if (now == _activeInHierarchy) return;
    _activeInHierarchy = now;
    // Index loops: hooks may add components or children.
    for (size_t i = 0; i < _components.size(); ++i) {
        Component* c = _components[i].get();
        if (c == _transform || c->IsDestroyed()) continue;
        if (now && !c->_awoken) {
            c->_awoken = true;
            c->Awake();
            if (!_activeInHierarchy) return; // Awake deactivated us
        }
        c->SyncEnabledActive();
        if (!now) Runtime::Get().routines().StopAll(c);
    }
    // Copied because hooks may reparent children during the walk.
    auto kids = _transform->children();
    for (Transform* ch : kids) ch->gameObject()->RefreshActive();
}

void GameObject::DontDestroyOnLoad() {
    Transform* r = _transform->root();
    auto& rt = Runtime::Get();
    if (r->gameObject()->scene() != rt.persistentScene())
        r->gameObject()->scene()->MoveTo(r->gameObject(), rt.persistentScene());
}

GameObject* CreateGameObject(const std::string& name, Transform* parent) {
    Scene* s = parent ? parent->gameObject()->scene() : Runtime::Get().activeScene();
    return s->CreateGameObject(name, parent);
}

void Destroy(Object* obj, float delay) {
    if (!obj || obj->IsDestroyed()) return;
    // At time 10 a delay of 2 gives 12; no delay gives -1, which means the next destroy pass.
    Runtime::Get().ScheduleDestroy(obj, delay > 0 ? Time::timeAsDouble() + delay : -1.0);
}

void DestroyImmediate(Object* obj) {
    if (!obj) return;
    Runtime::Get().DestroyNow(obj);
}

} // namespace Engine
