#pragma once
// Severities of a component log: the severity of a message and the minimum a component prints.
#include <cstdint>

namespace ZaltroLog {

enum class DebugLevels : int32_t {
    None = 0,
    Debug = 5,
    Info = 10,
    Warning = 20,
    Exception = 30,
    Error = 40,
    Special = 50,
};

} // namespace ZaltroLog
