#pragma once
// A scene owns its GameObjects. The runtime keeps the active scene and a persistent scene for
// objects marked to survive scene changes.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/GameObject.h"

namespace Engine {

class Scene {
public:
    explicit Scene(std::string name) : _name(std::move(name)) {}
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return _name; }
    GameObject* CreateGameObject(const std::string& name, Transform* parent = nullptr);
    // Objects without a parent, in creation order.
    std::vector<GameObject*> GetRootGameObjects() const;
    const std::vector<std::unique_ptr<GameObject>>& objects() const { return _objects; }
    // Destroys every object now (OnDisable/OnDestroy inside the call).
    void Clear();

private:
    friend class GameObject;
    friend class Runtime;
    friend class Transform;
    // Moves `go` and its descendants into `to`.
    void MoveTo(GameObject* go, Scene* to);
    std::unique_ptr<GameObject> Take(GameObject* go);
    std::string _name;
    std::vector<std::unique_ptr<GameObject>> _objects;
};

} // namespace Engine
