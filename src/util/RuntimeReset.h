#pragma once
// Static names for state that lives in the engine run (Engine::RunState), so that every run (and
// every test) starts clean with nothing to reset: StaticEvent for a static event, RunRef for a
// static member that names one value of the run.
#include <type_traits>
#include <utility>

#include "platform/core/Event.h"
#include "platform/core/Runtime.h"

namespace ZaltroUtils {

// A static event whose handlers belong to the current run: the object holds nothing itself, its
// handlers live in the run's state (Engine::RunState), so they end with the Runtime they were
// added under. Same use as Engine::Event.
template <class... Args>
class StaticEvent {
    using Base = Engine::Event<Args...>;

public:
    using Handler = typename Base::Handler;

    Engine::EventToken Subscribe(Handler h) { return Get().Subscribe(std::move(h)); }
    template <class T>
    Engine::EventToken Subscribe(T* obj, void (T::*method)(Args...)) {
        return Get().Subscribe(obj, method);
    }
    void Unsubscribe(Engine::EventToken token) { Get().Unsubscribe(token); }
    template <class T>
    void Unsubscribe(T* obj, void (T::*method)(Args...)) {
        Get().Unsubscribe(obj, method);
    }
    void UnsubscribeAll(const void* obj) { Get().UnsubscribeAll(obj); }
    void Clear() { Get().Clear(); }
    bool HasSubscribers() const { return Get().HasSubscribers(); }
    size_t SubscriberCount() const { return Get().SubscriberCount(); }
    void Raise(Args... args) const { Get().Raise(args...); }
    void operator()(Args... args) const { Raise(args...); }

    // The current run's event.
    Base& Get() const { return Engine::RunState<Base>(this); }
};

// A static member that names a value of the current run: it holds only the function that finds
// the value in the run's state, and reads, assigns and dereferences as the value itself does.
//   static inline const RunRef<int64_t> PlayerId{&PlayerIdOfRun};
//   PlayerId = 7;  int64_t id = PlayerId;  Reporting->Flush();  GameSettings->AppStoreId();
template <class T>
class RunRef {
public:
    constexpr explicit RunRef(T& (*find)()) : _find(find) {}
    RunRef(const RunRef&) = delete;
    RunRef& operator=(const RunRef&) = delete;

    T& Get() const { return _find(); }
    operator T&() const { return _find(); }
    template <class U>
    const RunRef& operator=(U&& value) const {
        _find() = std::forward<U>(value);
        return *this;
    }
    // Smart pointers forward to what they point at; other values give their members.
    decltype(auto) operator->() const {
        if constexpr (requires(T& t) { t.operator->(); }) return (_find());
        else return &_find();
    }
    decltype(auto) operator*() const
        requires requires(T& t) { *t; }
    {
        return *_find();
    }
    explicit operator bool() const
        requires std::is_constructible_v<bool, T&>
    {
        return static_cast<bool>(_find());
    }
    template <class U>
    friend auto operator==(const RunRef& a, const U& b) -> decltype(std::declval<T&>() == b) {
        return a.Get() == b;
    }
    template <class U>
    friend auto operator+(const U& a, const RunRef& b) -> decltype(a + std::declval<T&>()) {
        return a + b.Get();
    }
    template <class U>
    friend auto operator+(const RunRef& a, const U& b) -> decltype(std::declval<T&>() + b) {
        return a.Get() + b;
    }

private:
    T& (*_find)();
};

} // namespace ZaltroUtils
