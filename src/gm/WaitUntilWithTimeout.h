#pragma once
// A wait that a routine yields: it ends when `predicate` holds or `timeout` seconds of scaled game
// time have passed, whichever comes first. While the time scale is 0 only the predicate ends it.
//
//   co_yield std::make_shared<WaitUntilWithTimeout>(5.0f, [&] { return received; });
#include <functional>

#include "platform/routines/Routine.h"
#include "platform/time/Time.h"

namespace ZaltroGM {

class WaitUntilWithTimeout : public Engine::CustomYieldInstruction {
public:
    WaitUntilWithTimeout(float timeout, std::function<bool()> predicate)
        : _predicate(std::move(predicate)), _timeout(timeout) {}

    // Checked once per frame while the routine waits.
    bool keepWaiting() override {
        _timeout -= Engine::Time::deltaTime();
        if (_timeout <= 0) return false;
        return !(_predicate && _predicate());
    }

private:
    std::function<bool()> _predicate;
    float _timeout;
};

} // namespace ZaltroGM
