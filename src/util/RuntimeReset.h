#pragma once
// Static services keep their state for one engine run: these helpers put it back to the start
// state when the current Runtime shuts down, so that every run (and every test) starts clean.
#include <functional>

#include "platform/core/Event.h"

namespace ZaltroUtils {

// Runs `reset` when the current Runtime shuts down. `armed` is the caller's own static flag: while
// it is set the reset is already registered, so calling this on every use registers it once per
// run. Does nothing when no Runtime is current.
void ResetOnShutdown(bool& armed, std::function<void()> reset);

// A static event that drops all its handlers when the Runtime they were added under shuts down.
// Same use as Engine::Event; subscribing arms the reset.
template <class... Args>
class StaticEvent : public Engine::Event<Args...> {
    using Base = Engine::Event<Args...>;

public:
    Engine::EventToken Subscribe(typename Base::Handler h) {
        Arm();
        return Base::Subscribe(std::move(h));
    }
    template <class T>
    Engine::EventToken Subscribe(T* obj, void (T::*method)(Args...)) {
        Arm();
        return Base::Subscribe(obj, method);
    }

private:
    void Arm() { ResetOnShutdown(_armed, [this] { this->Clear(); }); }
    bool _armed = false;
};

} // namespace ZaltroUtils
