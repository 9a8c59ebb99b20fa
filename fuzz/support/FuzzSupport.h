#pragma once
// Shared by the fuzz targets: quiet console, an engine runtime on a manual clock for targets that
// build objects, and small helpers to turn fuzz bytes into values.
#include <cstddef>
#include <cstdint>
#include <string>
#include <memory>
#include <string_view>

#include "platform/core/Runtime.h"

namespace GrFuzz {

// Turns the console's stderr sink off once (a fuzz run logs millions of lines otherwise).
void QuietConsole();

// A runtime on a manual clock that lives for one input; scenes, objects and static services it
// resets are gone when it is destroyed, so every input starts from the same state.
class ScopedRuntime {
public:
    ScopedRuntime();
    ScopedRuntime(const ScopedRuntime&) = delete;
    ScopedRuntime& operator=(const ScopedRuntime&) = delete;
    Engine::Runtime& runtime() { return *_rt; }

private:
    std::unique_ptr<Engine::Runtime> _rt;
};

inline std::string_view Text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Aborts with `what` when `ok` is false: an invariant of the code under test was broken.
void Check(bool ok, const char* what);

} // namespace GrFuzz
