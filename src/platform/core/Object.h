#pragma once
// Base of every engine object and the weak reference that outlives it.
//
// A Ref<T> never owns. It reads as null from the moment its object is destroyed (Object::Destroy
// marks it at once; memory goes at the end of the frame), which is the engine's "alive" test.
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

namespace Engine {

class Object;

// Shared between an object and all refs to it. `ptr` is cleared when the object is destroyed.
struct ObjectLife {
    Object* ptr = nullptr;
};

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    uint64_t InstanceId() const { return _id; }
    const std::string& Name() const { return _name; }
    void SetName(std::string name) { _name = std::move(name); }

    // True once Destroy has been asked for (refs already read null).
    bool IsDestroyed() const { return _life->ptr == nullptr; }

    const std::shared_ptr<ObjectLife>& Life() const { return _life; }

protected:
    // Clears every ref to this object. Called by the scene code when destruction is requested.
    void MarkDestroyed() { _life->ptr = nullptr; }
    friend class GameObject;
    friend class Component;
    friend class Scene;
    friend class Runtime;

private:
    uint64_t _id;
    std::string _name;
    std::shared_ptr<ObjectLife> _life;
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* obj) : _life(obj ? obj->Life() : nullptr), _raw(obj) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : _life(other._life), _raw(other._raw) {}

    // The object, or null once it has been destroyed.
    T* Get() const { return (_life && _life->ptr) ? _raw : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool IsAlive() const { return Get() != nullptr; }
    void Reset() { _life.reset(); _raw = nullptr; }

    // Identity compare (a destroyed object still equals itself); use IsAlive for the alive test.
    template <class U>
    bool operator==(const Ref<U>& o) const { return _raw == o._raw; }
    bool operator==(std::nullptr_t) const { return Get() == nullptr; }
    bool operator==(const T* p) const { return Get() == p; }

    // Cast to a derived type; null when the object is not one.
    template <class U>
    Ref<U> As() const {
        Ref<U> r;
        if (auto* p = dynamic_cast<U*>(Get())) r = Ref<U>(p);
        return r;
    }

private:
    template <class U> friend class Ref;
    std::shared_ptr<ObjectLife> _life;
    T* _raw = nullptr;
};

template <class T>
Ref<T> MakeRef(T* obj) { return Ref<T>(obj); }

} // namespace Engine
