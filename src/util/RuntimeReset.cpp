#include "util/RuntimeReset.h"

#include "platform/core/Runtime.h"

namespace ZaltroUtils {

void ResetOnShutdown(bool& armed, std::function<void()> reset) {
    if (armed) return;
    Engine::Runtime* rt = Engine::Runtime::Current();
    if (!rt) return;
    armed = true;
    rt->OnShutdown([&armed, reset = std::move(reset)] {
        reset();
        // Cleared after the reset, so that a reset touching the service cannot re-register on a
        // runtime that is going away.
        armed = false;
    });
}

} // namespace ZaltroUtils
