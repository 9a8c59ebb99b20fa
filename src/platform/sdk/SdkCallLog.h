#pragma once
// The record of every call the game makes into the outside SDKs. This build carries no SDK: the
// stand-ins in this folder record what would be sent, one JSON object per line, appended to
//   <Application::persistentDataPath()>/sdk-calls.jsonl
// in call order, for all SDKs together:
//   {"seq":3,"frame":120,"utcMs":1798000000000,"sdk":"GameAnalytics","call":"NewDesignEvent",
//    "args":{"eventName":"FirstOpen"}}
// "seq" counts the calls of one run from 1. Without a data path only the in-memory record is kept.
// The in-memory record of the current run (Calls()) empties when the runtime ends.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/json/Json.h"

namespace Engine {

struct SdkCall {
    long seq = 0;
    long frame = 0;
    int64_t utcMs = 0;
    std::string sdk;
    std::string call;
    Json args; // an object; empty when the call has no arguments
};

class SdkCallLog {
public:
    static constexpr const char* FileName = "sdk-calls.jsonl";

    // Appends one call to the file (written and flushed before returning) and to the record.
    static void Record(const std::string& sdk, const std::string& call, Json args = Json::object());

    // Calls of the current run, oldest first.
    static const std::vector<SdkCall>& Calls();
    // Calls of one SDK (and one call name, when given) of the current run.
    static std::vector<SdkCall> CallsOf(const std::string& sdk, const std::string& call = "");

    // <data dir>/sdk-calls.jsonl of the current run (empty without a data path).
    static std::filesystem::path FilePath();
    // Reads a log file back: every well-formed line, in file order; a broken line is skipped.
    static std::vector<SdkCall> ReadFile(const std::filesystem::path& file);

    static Json ToJson(const SdkCall& call);
};

} // namespace Engine
