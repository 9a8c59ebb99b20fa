/*
 * Turns a JSON config file into a checked GmConfig and answers look-ups on the result. Load reads
 * and parses the text, then FromJson normalises the base path, tests each origin with IsOrigin and
 * builds each game through ReadGame. The first check that fails ends the load: its text goes into
 * `error` and the caller gets no partly filled config.
 */
#include "GmConfig.h"

#include <fstream>
#include <sstream>

namespace GmService {

using nlohmann::json;

// The pointer leads into `games`, so it holds only while that vector is left unchanged. An unknown
// id gives nullptr, which FromJson uses to detect duplicates.
const GameConfig* GmConfig::Find(int64_t gameId) const {
    for (const auto& g : games)
        if (g.gameId == gameId) return &g;
    return nullptr;
}

namespace {
// The constant false lets a check set the error and leave ReadGame in one statement.
bool Fail(std::string& error, const std::string& text) {
    error = text;
    return false;
}

// Fills `g` in place. After a false return `g` may be half filled, so the caller must drop it.
bool ReadGame(const json& j, GameConfig& g, std::string& error) {
    if (!j.is_object()) return Fail(error, "a game must be an object");
    // contains() has to come first: operator[] on a const json object requires the key to exist. A
    // value written as 1001.0 is a float and is refused.
    if (!j.contains("gameId") || !j["gameId"].is_number_integer() || j["gameId"].get<int64_t>() <= 0)
        return Fail(error, "gameId must be a positive integer");
    g.gameId = j["gameId"].get<int64_t>();
    const std::string where = "game " + std::to_string(g.gameId) + ": ";
    g.name = j.value("name", "");
    if (!j.contains("secretKey") || !j["secretKey"].is_string() || j["secretKey"].get<std::string>().empty())
        return Fail(error, where + "secretKey must be a non-empty string");
    g.secretKey = j["secretKey"].get<std::string>();
    g.gameSettings = j.value("gameSettings", json::object());
    if (!g.gameSettings.is_object()) return Fail(error, where + "gameSettings must be an object");
    if (j.contains("minClientVersion")) {
        if (!j["minClientVersion"].is_number()) return Fail(error, where + "minClientVersion must be a number");
        // Overwrites a member of the same name inside gameSettings. It must happen before the dump
        // below, or the client's text would lack it.
        g.gameSettings["minClientVersion"] = j["minClientVersion"];
    }
    g.settings = j.value("settings", json::object());
    if (!g.settings.is_object()) return Fail(error, where + "settings must be an object");
    if (j.contains("qualitySetting")) {
        if (!j["qualitySetting"].is_number_integer()) return Fail(error, where + "qualitySetting must be an integer");
        int q = j["qualitySetting"].get<int>();
        if (q < 1 || q > 10) return Fail(error, where + "qualitySetting must be 1-10");
        g.qualitySetting = q;
    }
    for (const auto& t : j.value("abTests", json::array())) {
        AbTest test;
        if (!t.is_object() || !t.contains("abTestId") || !t["abTestId"].is_number_integer())
            return Fail(error, where + "abTests[].abTestId must be an integer");
        test.abTestId = t["abTestId"].get<int>();
        double total = 0;
        for (const auto& gr : t.value("groups", json::array())) {
            if (!gr.is_object() || !gr.contains("group") || !gr["group"].is_number_integer() ||
                !gr.contains("weight") || !gr["weight"].is_number() || gr["weight"].get<double>() < 0)
                return Fail(error, where + "abTests[].groups[] needs an integer group and a weight >= 0");
            test.groups.push_back({gr["group"].get<int>(), gr["weight"].get<double>()});
            total += test.groups.back().weight;
        }
        // Single weights of 0 pass as long as the sum is positive: 0 and 5 are accepted, 0 and 0
        // or a missing list are not. DrawGroup relies on this, since it falls back to
        // groups.front().
        if (total <= 0) return Fail(error, where + "A/B test " + std::to_string(test.abTestId) + " has no group with weight > 0");
        g.abTests.push_back(std::move(test));
    }
    // Serialised once here, so the handshake sends ready text. Later changes to the json objects
    // would not reach it.
    g.gameSettingsText = g.gameSettings.dump();
    g.settingsText = g.settings.dump();
    return true;
}
} // namespace

namespace {
// "http://host", "https://host:port" or "http://[v6]:port" and nothing else: no path, no
// wildcard, no credentials.
bool IsOrigin(const std::string& o) {
    // `at` is the length of the matched scheme, 7 or 8, and 0 means neither matched. The match is
    // case-sensitive.
    size_t at = o.rfind("http://", 0) == 0 ? 7 : o.rfind("https://", 0) == 0 ? 8 : 0;
    if (at == 0 || at == o.size()) return false;
    size_t hostEnd = at;
    if (o[at] == '[') {
        hostEnd = o.find(']', at);
        if (hostEnd == std::string::npos || hostEnd == at + 1) return false;
        for (size_t i = at + 1; i < hostEnd; ++i)
            if (!(isxdigit(static_cast<unsigned char>(o[i])) || o[i] == ':' || o[i] == '.')) return false;
        ++hostEnd;
    } else {
        while (hostEnd < o.size() && (isalnum(static_cast<unsigned char>(o[hostEnd])) || o[hostEnd] == '.' || o[hostEnd] == '-'))
            ++hostEnd;
        if (hostEnd == at) return false;
    }
    if (hostEnd == o.size()) return true;
    // Only a colon with at least one digit may follow the host, so even a trailing slash is
    // refused.
    if (o[hostEnd] != ':' || hostEnd + 1 == o.size()) return false;
    for (size_t i = hostEnd + 1; i < o.size(); ++i)
        if (!isdigit(static_cast<unsigned char>(o[i]))) return false;
    return true;
}
} // namespace

// An empty list allows no origin.
bool GmConfig::AllowsOrigin(const std::string& origin) const {
    for (const auto& o : allowedOrigins)
        if (o == origin) return true;
    return false;
}

std::optional<GmConfig> GmConfig::FromJson(const json& j, std::string& error) {
    GmConfig c;
    if (!j.is_object()) { error = "config must be a JSON object"; return std::nullopt; }
    c.basePath = j.value("basePath", "");
    while (!c.basePath.empty() && c.basePath.back() == '/') c.basePath.pop_back();
    for (char ch : c.basePath)
        if (!(isalnum(static_cast<unsigned char>(ch)) || ch == '/' || ch == '-' || ch == '_' || ch == '.')) {
            error = "basePath may hold only letters, digits and / - _ .";
            return std::nullopt;
        }
    // Route compares this with the start of a request path, so the leading slash is needed. "gm/"
    // ends up as "/gm", and "/" as the empty base.
    if (!c.basePath.empty() && c.basePath.front() != '/') c.basePath = "/" + c.basePath;
    if (j.contains("allowedOrigins")) {
        const json& origins = j["allowedOrigins"];
        if (!origins.is_array()) { error = "allowedOrigins must be an array of origins"; return std::nullopt; }
        for (const auto& o : origins) {
            if (!o.is_string() || !IsOrigin(o.get<std::string>())) {
                error = "allowedOrigins: " + o.dump() + " is not an origin (scheme://host[:port], http or https)";
                return std::nullopt;
            }
            c.allowedOrigins.push_back(o.get<std::string>());
        }
    }
    if (!j.contains("games") || !j["games"].is_array() || j["games"].empty()) {
        error = "config needs a non-empty \"games\" array";
        return std::nullopt;
    }
    for (const auto& gj : j["games"]) {
        GameConfig g;
        if (!ReadGame(gj, g, error)) return std::nullopt;
        // Looked up before the push, otherwise each game would find itself.
        if (c.Find(g.gameId)) { error = "duplicate gameId " + std::to_string(g.gameId); return std::nullopt; }
        c.games.push_back(std::move(g));
    }
    return c;
}

std::optional<GmConfig> GmConfig::Load(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) { error = "cannot read config " + path; return std::nullopt; }
    std::stringstream ss;
    ss << in.rdbuf();
    // The false turns exceptions off, so bad JSON comes back as a discarded value.
    json j = json::parse(ss.str(), nullptr, false);
    if (j.is_discarded()) { error = "config " + path + " is not valid JSON"; return std::nullopt; }
    return FromJson(j, error);
}

} // namespace GmService
