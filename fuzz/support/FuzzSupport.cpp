/*
 * Gives fuzz code a quiet console, a Runtime on a ManualClock instead of real time, and a check
 * that ends the process on failure.
 */
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/core/Debug.h"
#include "platform/core/Runtime.h"
#include "platform/time/Time.h"

namespace GrFuzz {

void QuietConsole() {
    static bool done = false;
    if (done) return;
    done = true;
    Engine::Debug::SetStderrEnabled(false);
}

ScopedRuntime::ScopedRuntime() : _rt(std::make_unique<Engine::Runtime>(std::make_unique<Engine::ManualClock>(0.02))) {}

void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    // Raises SIGABRT, which fuzzers record as a crash.
    std::abort();
}

} // namespace GrFuzz
