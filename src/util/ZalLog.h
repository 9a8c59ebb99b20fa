#pragma once
// Per-component logger. Every line reads "[Component] [prefix]: message" and goes to the engine
// console; debug lines use the warning channel with "[DEBUG] " in front.
//
// Nothing prints while the process-wide switch IsDebugModeOn is false (the default). The app turns
// it on for --debug-log (`ZaltroLog::ZalLog::IsDebugModeOn = true;`); tests do the same and put it
// back with ZalLog::DebugModeScope.
#include <string>

#include "util/DebugLevels.h"

namespace ZaltroLog {

class ZalLog {
public:
    // Process-wide output switch shared by every log. Plain static: main thread only.
    static inline bool IsDebugModeOn = false;

    // Sets IsDebugModeOn for the life of the scope and restores the previous value after.
    class DebugModeScope {
    public:
        explicit DebugModeScope(bool on = true) : _previous(IsDebugModeOn) { IsDebugModeOn = on; }
        ~DebugModeScope() { IsDebugModeOn = _previous; }
        DebugModeScope(const DebugModeScope&) = delete;
        DebugModeScope& operator=(const DebugModeScope&) = delete;
    private:
        bool _previous;
    };

    // `componentName`: as a rule the owner's bare class name. `debugLevel`: the minimum severity
    // that prints.
    ZalLog(std::string componentName, DebugLevels debugLevel);

    // "" when the name is empty, else "[name] " (with the trailing space).
    std::string ComponentName() const;
    void SetComponentName(std::string name) { _componentName = std::move(name); }
    const std::string& RawComponentName() const { return _componentName; }

    // Each prints at its own severity when DebugLevel <= that severity. There is no entry point
    // for Exception or Special.
    void Debug(const std::string& log, const std::string& prefix = "") const;
    void Info(const std::string& log, const std::string& prefix = "") const;
    void Warning(const std::string& log, const std::string& prefix = "") const;
    void Error(const std::string& log, const std::string& prefix = "") const;

    // The line as printed (without the "[DEBUG] " marker of debug lines).
    std::string FormatLine(const std::string& log, const std::string& prefix) const;

    DebugLevels DebugLevel;

private:
    void Print(DebugLevels severity, const std::string& log, const std::string& prefix) const;
    std::string _componentName;
};

} // namespace ZaltroLog
