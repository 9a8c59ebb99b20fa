/*
 * Creates the objects of a scene, keeps them owned, hands them between scenes and destroys them.
 * Ownership sits in one flat list per scene, while the hierarchy lives in the transforms, so a
 * parent and its descendants are separate entries. Moving a subtree therefore means moving every
 * entry, and each object's scene pointer must change along with its owner.
 */
#include "platform/core/Scene.h"

#include <algorithm>

#include "platform/core/Runtime.h"

namespace Engine {

Scene::~Scene() { Clear(); }

GameObject* Scene::CreateGameObject(const std::string& name, Transform* parent) {
    auto go = std::make_unique<GameObject>(name);
    GameObject* raw = go.get();
    raw->_scene = this;
    _objects.push_back(std::move(go));
    if (parent) {
        raw->_transform->_parent = parent;
        parent->_children.push_back(raw->_transform);
        // The link is made first, so the returned object may belong to the parent's scene instead
        // of this one.
        if (parent->gameObject()->scene() != this) MoveTo(raw, parent->gameObject()->scene());
    }
    raw->RefreshActive();
    return raw;
}

std::vector<GameObject*> Scene::GetRootGameObjects() const {
    std::vector<GameObject*> out;
    for (auto& o : _objects)
        if (!o->transform()->parent() && !o->IsDestroyed()) out.push_back(o.get());
    return out;
}

std::unique_ptr<GameObject> Scene::Take(GameObject* go) {
    auto it = std::find_if(_objects.begin(), _objects.end(), [&](auto& p) { return p.get() == go; });
    if (it == _objects.end()) return nullptr;
    auto owned = std::move(*it);
    _objects.erase(it);
    return owned;
}

void Scene::MoveTo(GameObject* go, Scene* to) {
    if (to == this) return;
    std::vector<GameObject*> all{go};
    // Walks by index because the list grows, and may reallocate, during the loop.
    for (size_t i = 0; i < all.size(); ++i)
        for (Transform* ch : all[i]->transform()->children()) all.push_back(ch->gameObject());
    for (GameObject* g : all) {
        auto owned = Take(g);
        if (!owned) continue;
        owned->_scene = to;
        to->_objects.push_back(std::move(owned));
    }
}

void Scene::Clear() {
    auto* rt = Runtime::Current();
    while (!_objects.empty()) {
        GameObject* root = nullptr;
        for (auto& o : _objects)
            if (!o->transform()->parent()) { root = o.get(); break; }
        // Roots go first; this fallback applies when every remaining object has a parent.
        if (!root) root = _objects.front().get();
        if (rt) rt->DestroyNow(root);
        else _objects.clear();
    }
}

} // namespace Engine
