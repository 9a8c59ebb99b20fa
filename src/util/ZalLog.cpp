/*
 * Turns a message into one tagged line and sends it to the engine console channel for its
 * severity. The four public entry points differ only in the severity they hand to Print, so
 * filtering, formatting and the choice of channel sit in one place.
 */
#include "util/ZalLog.h"

#include "platform/core/Debug.h"

namespace ZaltroLog {

ZalLog::ZalLog(std::string componentName, DebugLevels debugLevel)
    : DebugLevel(debugLevel), _componentName(std::move(componentName)) {}

std::string ZalLog::ComponentName() const {
    if (_componentName.empty()) return "";
    return "[" + _componentName + "] ";
}

// The space after the component tag stays when there is no prefix: name "Gm" with message "up"
// gives "[Gm] : up".
std::string ZalLog::FormatLine(const std::string& log, const std::string& prefix) const {
    std::string tag = prefix.empty() ? std::string() : "[" + prefix + "]";
    return ComponentName() + tag + ": " + log;
}

// Severities compare by numeric value, so reordering DebugLevels changes what prints; a message
// exactly at DebugLevel passes.
void ZalLog::Print(DebugLevels severity, const std::string& log, const std::string& prefix) const {
    // The level filter comes before any formatting, so a muted message costs nothing.
    if (static_cast<int32_t>(DebugLevel) > static_cast<int32_t>(severity)) return;
    std::string line = FormatLine(log, prefix);
    if (!IsDebugModeOn) return;
    switch (severity) {
    case DebugLevels::Debug: Engine::Debug::LogWarning("[DEBUG] " + line); break;
    case DebugLevels::Info: Engine::Debug::Log(line); break;
    case DebugLevels::Warning: Engine::Debug::LogWarning(line); break;
    default: Engine::Debug::LogError(line); break;
    }
}

void ZalLog::Debug(const std::string& log, const std::string& prefix) const { Print(DebugLevels::Debug, log, prefix); }
void ZalLog::Info(const std::string& log, const std::string& prefix) const { Print(DebugLevels::Info, log, prefix); }
void ZalLog::Warning(const std::string& log, const std::string& prefix) const { Print(DebugLevels::Warning, log, prefix); }
void ZalLog::Error(const std::string& log, const std::string& prefix) const { Print(DebugLevels::Error, log, prefix); }

} // namespace ZaltroLog
