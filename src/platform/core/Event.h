#pragma once
// Multicast event, the engine's form of a static event with `+=` and `-=`.
//
// Raise iterates over a snapshot: a handler may remove itself (or others) while the event is being
// raised, and a handler added during a raise runs from the next raise on. A handler removed during
// a raise, before its turn, is not called.
#include <algorithm>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace Engine {

// Identifies one subscription; 0 is never handed out.
using EventToken = uint64_t;

namespace detail {
inline EventToken NextEventToken() {
    static EventToken next = 0;
    return ++next;
}
} // namespace detail

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    // Adds a handler; keep the token to remove it later.
    EventToken Subscribe(Handler h) {
        auto s = std::make_shared<Slot>();
        s->token = detail::NextEventToken();
        s->fn = std::move(h);
        _slots.push_back(s);
        return s->token;
    }

    // Adds a member handler that can also be removed by (object, method), like `-=` on a method.
    template <class T>
    EventToken Subscribe(T* obj, void (T::*method)(Args...)) {
        EventToken t = Subscribe([obj, method](Args... a) { (obj->*method)(a...); });
        auto& s = *_slots.back();
        s.owner = obj;
        static_assert(sizeof(method) <= sizeof(s.method));
        std::memcpy(s.method, &method, sizeof(method));
        s.methodSize = sizeof(method);
        return t;
    }

    // Removes the handler of this token; unknown tokens are ignored.
    void Unsubscribe(EventToken token) {
        if (token == 0) return;
        Remove([&](const Slot& s) { return s.token == token; });
    }

    // Removes the first subscription of this member handler, if any.
    template <class T>
    void Unsubscribe(T* obj, void (T::*method)(Args...)) {
        auto it = std::find_if(_slots.begin(), _slots.end(), [&](const std::shared_ptr<Slot>& s) {
            return s->owner == obj && s->methodSize == sizeof(method) &&
                   std::memcmp(s->method, &method, sizeof(method)) == 0;
        });
        if (it != _slots.end()) { (*it)->removed = true; _slots.erase(it); }
    }

    // Removes every handler whose owner is `obj` (for components going away).
    void UnsubscribeAll(const void* obj) {
        Remove([&](const Slot& s) { return s.owner == obj; });
    }

    void Clear() {
        for (auto& s : _slots) s->removed = true;
        _slots.clear();
    }

    bool HasSubscribers() const { return !_slots.empty(); }
    size_t SubscriberCount() const { return _slots.size(); }

    void Raise(Args... args) const {
        if (_slots.empty()) return;
        auto snapshot = _slots;
        for (auto& s : snapshot)
            if (!s->removed) s->fn(args...);
    }
    void operator()(Args... args) const { Raise(args...); }

private:
    struct Slot {
        EventToken token = 0;
        Handler fn;
        const void* owner = nullptr;
        alignas(std::max_align_t) unsigned char method[32] = {};
        size_t methodSize = 0;
        bool removed = false;
    };
    template <class P>
    void Remove(P pred) {
        for (auto it = _slots.begin(); it != _slots.end();) {
            if (pred(**it)) { (*it)->removed = true; it = _slots.erase(it); }
            else ++it;
        }
    }
    std::vector<std::shared_ptr<Slot>> _slots;
};

// Unsubscribes on destruction: hold one in a component to tie a subscription to its life.
class Subscription {
public:
    Subscription() = default;
    template <class E>
    Subscription(E& ev, EventToken t) : _undo([&ev, t] { ev.Unsubscribe(t); }) {}
    Subscription(Subscription&& o) noexcept : _undo(std::move(o._undo)) { o._undo = nullptr; }
    Subscription& operator=(Subscription&& o) noexcept {
        if (this != &o) { Reset(); _undo = std::move(o._undo); o._undo = nullptr; }
        return *this;
    }
    ~Subscription() { Reset(); }
    void Reset() { if (_undo) { auto u = std::move(_undo); _undo = nullptr; u(); } }
    explicit operator bool() const { return static_cast<bool>(_undo); }
private:
    std::function<void()> _undo;
};

} // namespace Engine
