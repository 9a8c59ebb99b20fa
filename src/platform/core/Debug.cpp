/*
 * Sends each log message to stderr, if enabled, and then to the registered sinks in order of id.
 * The state is one function-local Console, built on first use. LogCapture is a sink that lives as
 * long as its object and stores messages for counting.
 */
#include "platform/core/Debug.h"

#include <cstdio>
#include <map>

namespace Engine {
namespace {
struct Console {
    std::map<int, Debug::Sink> sinks;
    int nextId = 1;
    bool stderrOn = true;
};
Console& C() {
    static Console c;
    return c;
}
} // namespace

const char* LogTypeName(LogType t) {
    switch (t) {
    case LogType::Log: return "Log";
    case LogType::Warning: return "Warning";
    case LogType::Error: return "Error";
    case LogType::Exception: return "Exception";
    }
    return "Log";
}

void Debug::Log(const std::string& m) { Write(LogType::Log, m); }
void Debug::LogWarning(const std::string& m) { Write(LogType::Warning, m); }
void Debug::LogError(const std::string& m) { Write(LogType::Error, m); }
void Debug::LogException(const std::string& m) { Write(LogType::Exception, m); }

void Debug::Write(LogType type, const std::string& message) {
    auto& c = C();
    if (c.stderrOn) {
        // Exceptions share the "error: " prefix with errors; sinks still get the exact type.
        const char* tag = type == LogType::Log ? "" : type == LogType::Warning ? "warning: " : "error: ";
        std::fprintf(stderr, "%s%s\n", tag, message.c_str());
    }
    if (c.sinks.empty()) return;
    // Iterating over a copy lets a sink add or remove sinks during the call without invalidating
    // the loop. Such changes take effect from the next message.
    auto snapshot = c.sinks;
    for (auto& [id, sink] : snapshot) sink(type, message);
}

int Debug::AddSink(Sink sink) {
    auto& c = C();
    int id = c.nextId++;
    c.sinks[id] = std::move(sink);
    return id;
}
void Debug::RemoveSink(int id) { C().sinks.erase(id); }
void Debug::SetStderrEnabled(bool on) { C().stderrOn = on; }

LogCapture::LogCapture() {
    // The sink holds `this`, so the destructor has to remove it.
    _id = Debug::AddSink([this](LogType t, const std::string& s) { _lines.push_back({t, s}); });
}
LogCapture::~LogCapture() { Debug::RemoveSink(_id); }

int LogCapture::Count(const std::string& needle) const {
    int n = 0;
    // Counts lines, not occurrences: a line holding the needle twice adds 1.
    for (auto& l : _lines) n += l.text.find(needle) != std::string::npos;
    return n;
}
int LogCapture::Count(LogType type, const std::string& needle) const {
    int n = 0;
    for (auto& l : _lines) n += l.type == type && l.text.find(needle) != std::string::npos;
    return n;
}

} // namespace Engine
