/*
 * Keeps the run's SDK calls in memory, in order, and mirrors each to a line of JSON when there is
 * a data path. Record stamps the entry, appends it through ToJson and then stores it; Calls and
 * CallsOf read the memory copy, while ReadFile rebuilds entries from a file.
 */
#include "platform/sdk/SdkCallLog.h"

#include <fstream>

#include "platform/app/Application.h"
#include "platform/core/Debug.h"
#include "platform/core/Runtime.h"
#include "platform/time/Time.h"

namespace Engine {

namespace {
// The run's calls (Engine::RunState).
struct State {
    std::vector<SdkCall> calls;
    long seq = 0;
    bool appendFailing = false; // one error line per stretch of failed appends
};
State& S() { return RunState<State>(); }
} // namespace

Json SdkCallLog::ToJson(const SdkCall& c) {
    Json j = Json::object();
    j["seq"] = c.seq;
    j["frame"] = c.frame;
    j["utcMs"] = c.utcMs;
    j["sdk"] = c.sdk;
    j["call"] = c.call;
    j["args"] = c.args.is_null() ? Json::object() : c.args;
    return j;
}

void SdkCallLog::Record(const std::string& sdk, const std::string& call, Json args) {
    State& s = S();
    SdkCall c;
    c.seq = ++s.seq;
    // Without a current runtime there is no clock to ask, so frame and time are recorded as 0.
    c.frame = Runtime::Current() ? Time::frameCount() : 0;
    c.utcMs = Runtime::Current() ? Time::UtcNowMs() : 0;
    c.sdk = sdk;
    c.call = call;
    c.args = args.is_null() ? Json::object() : std::move(args);
    std::filesystem::path file = FilePath();
    if (!file.empty()) {
        std::ofstream out(file, std::ios::app);
        out << ToJson(c).dump() << '\n';
        out.flush();
        // Checked after the flush, since a buffered write may fail only there. If calls 4 to 6
        // fail and 7 succeeds, one error is logged, and a failure at 8 logs again.
        if (!out && !s.appendFailing) Debug::LogError("sdk stand-in: cannot append to " + file.string());
        s.appendFailing = !out;
    }
    // Stored even when the append failed, and last, because the move empties c.
    s.calls.push_back(std::move(c));
}

// Refers to the live list: a later Record may reallocate it, so don't hold iterators or element
// references across calls.
const std::vector<SdkCall>& SdkCallLog::Calls() { return S().calls; }

std::vector<SdkCall> SdkCallLog::CallsOf(const std::string& sdk, const std::string& call) {
    std::vector<SdkCall> out;
    for (const auto& c : S().calls)
        if (c.sdk == sdk && (call.empty() || c.call == call)) out.push_back(c);
    return out;
}

std::filesystem::path SdkCallLog::FilePath() {
    const auto& dir = Application::persistentDataPath();
    if (dir.empty()) return {};
    return dir / FileName;
}

std::vector<SdkCall> SdkCallLog::ReadFile(const std::filesystem::path& file) {
    std::vector<SdkCall> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        // With exceptions off, a broken line parses to a discarded value, which fails the
        // is_object test below. A file that cannot be opened yields no lines and so an empty
        // result.
        Json j = Json::parse(line, nullptr, /*allow_exceptions=*/false);
        if (!j.is_object() || !j.contains("sdk") || !j["sdk"].is_string() || !j.contains("call") ||
            !j["call"].is_string())
            continue;
        // Missing or non-integer members, such as "12" in quotes or 12.5, read as 0 and do not
        // reject the line.
        auto number = [&j](const char* key) -> int64_t {
            auto it = j.find(key);
            return it != j.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
        };
        SdkCall c;
        c.seq = static_cast<long>(number("seq"));
        c.frame = static_cast<long>(number("frame"));
        c.utcMs = number("utcMs");
        c.sdk = j["sdk"].get<std::string>();
        c.call = j["call"].get<std::string>();
        c.args = j.contains("args") && j["args"].is_object() ? j["args"] : Json::object();
        out.push_back(std::move(c));
    }
    return out;
}

} // namespace Engine
