#pragma once
// An object of a scene: a name, a tag, an active switch, a Transform and components it owns.
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Transform.h"

namespace Engine {

class Scene;

class GameObject : public Object {
public:
    // Use Engine::CreateGameObject (or a scene's CreateGameObject); objects live in a scene.
    explicit GameObject(std::string name);
    ~GameObject() override;

    Transform* transform() const { return _transform; }
    Scene* scene() const { return _scene; }

    const std::string& tag() const { return _tag; }
    void SetTag(std::string t) { _tag = std::move(t); }
    bool CompareTag(const std::string& t) const { return _tag == t; }
    int layer() const { return _layer; }
    void SetLayer(int l) { _layer = l; }

    bool activeSelf() const { return _activeSelf; }
    bool activeInHierarchy() const { return _activeInHierarchy; }
    // Activating runs Awake (first time) and OnEnable of its components and children; deactivating
    // runs OnDisable and stops their routines.
    void SetActive(bool on);

    // Constructs, attaches and (when active) awakens and enables a component.
    template <class T, class... A>
    T* AddComponent(A&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto c = std::make_unique<T>(std::forward<A>(args)...);
        T* raw = c.get();
        Attach(std::move(c));
        return raw;
    }
    // Attaches a component made elsewhere (the component registry uses this).
    Component* AddComponent(std::unique_ptr<Component> c) { return Attach(std::move(c)); }

    template <class T> T* GetComponent() const {
        for (auto& c : _components)
            if (!c->IsDestroyed())
                if (auto* p = dynamic_cast<T*>(c.get())) return p;
        return nullptr;
    }
    template <class T> std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : _components)
            if (!c->IsDestroyed())
                if (auto* p = dynamic_cast<T*>(c.get())) out.push_back(p);
        return out;
    }
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !_activeInHierarchy) return nullptr;
        if (auto* p = GetComponent<T>()) return p;
        for (Transform* ch : _transform->children())
            if (auto* p = ch->gameObject()->GetComponentInChildren<T>(includeInactive)) return p;
        return nullptr;
    }
    template <class T> void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !_activeInHierarchy) return;
        for (auto* p : GetComponents<T>()) out.push_back(p);
        for (Transform* ch : _transform->children())
            ch->gameObject()->GetComponentsInChildren<T>(out, includeInactive);
    }
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        GetComponentsInChildren<T>(out, includeInactive);
        return out;
    }
    template <class T> T* GetComponentInParent() const {
        for (const Transform* t = _transform; t; t = t->parent())
            if (auto* p = t->gameObject()->GetComponent<T>()) return p;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return _components; }

    // Marks this object to survive scene changes (moves its root to the persistent scene).
    void DontDestroyOnLoad();

private:
    friend class Scene;
    friend class Runtime;
    friend class Transform;
    Component* Attach(std::unique_ptr<Component> c);
    void RefreshActive(); // recomputes activeInHierarchy here and below, runs hooks
    std::string _tag = "Untagged";
    int _layer = 0;
    bool _activeSelf = true;
    bool _activeInHierarchy = false;
    Transform* _transform = nullptr;
    Scene* _scene = nullptr;
    std::vector<std::unique_ptr<Component>> _components;
};

// Creates an empty active object in the active scene (or under `parent`, in its scene).
GameObject* CreateGameObject(const std::string& name, Transform* parent = nullptr);

// Requests destruction. Refs read null at once; OnDisable/OnDestroy run and memory is freed at the
// end of the frame (or `delay` seconds of scaled time later). Destroying a GameObject destroys its
// children and components; destroying a Transform destroys its object.
void Destroy(Object* obj, float delay = 0.f);
// Destroys now (hooks run inside the call). For scene unloading and tests.
void DestroyImmediate(Object* obj);

template <class T> T* Component::GetComponent() const { return _gameObject ? _gameObject->GetComponent<T>() : nullptr; }
template <class T> T* Component::GetComponentInChildren(bool inc) const { return _gameObject ? _gameObject->GetComponentInChildren<T>(inc) : nullptr; }
template <class T> T* Component::GetComponentInParent() const { return _gameObject ? _gameObject->GetComponentInParent<T>() : nullptr; }
template <class T> std::vector<T*> Component::GetComponentsInChildren(bool inc) const {
    return _gameObject ? _gameObject->GetComponentsInChildren<T>(inc) : std::vector<T*>{};
}

} // namespace Engine
