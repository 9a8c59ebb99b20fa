#pragma once
// The engine console: plain log, warning and error channels. Everything the game or a component log
// prints ends up here; tests install a sink to read it.
#include <functional>
#include <string>
#include <vector>

namespace Engine {

enum class LogType { Log, Warning, Error, Exception };

const char* LogTypeName(LogType t);

class Debug {
public:
    using Sink = std::function<void(LogType, const std::string&)>;

    static void Log(const std::string& message);
    static void LogWarning(const std::string& message);
    static void LogError(const std::string& message);
    static void LogException(const std::string& message);
    static void Write(LogType type, const std::string& message);

    // Adds a receiver of every console line; returns an id for RemoveSink.
    static int AddSink(Sink sink);
    static void RemoveSink(int id);
    // The default sink writes to stderr; quiet mode (tests, benchmarks) turns it off.
    static void SetStderrEnabled(bool on);
};

// Collects console lines while alive (tests).
class LogCapture {
public:
    struct Line { LogType type; std::string text; };
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<Line>& Lines() const { return _lines; }
    // Number of lines of this type (any type when `type` is null) containing `needle`.
    int Count(const std::string& needle) const;
    int Count(LogType type, const std::string& needle) const;
    bool Contains(const std::string& needle) const { return Count(needle) > 0; }
    void Clear() { _lines.clear(); }

private:
    int _id;
    std::vector<Line> _lines;
};

} // namespace Engine
