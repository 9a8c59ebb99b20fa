/*
 * Opens the two preference stores of one data directory, copies their entries into a sorted map
 * and turns that map into a single JSON object. Both stores are closed before the object is built,
 * and also when either fails to open. Decode gives each typed value its JSON form.
 */
#include "PrefsDump.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "platform/prefs/PlayerPrefs.h"
#include "platform/prefs/ProtectedPrefs.h"

namespace GateRunner {

namespace {
Engine::Json Decode(const Engine::PrefValue& v) {
    using Engine::PrefType;
    switch (Engine::TypeOf(v)) {
    case PrefType::Int: return std::get<int32_t>(v);
    case PrefType::Long: return std::get<int64_t>(v);
    case PrefType::Bool: return std::get<bool>(v);
    case PrefType::String: return std::get<std::string>(v);
    case PrefType::Float: {
        float f = std::get<float>(v);
        if (!std::isfinite(f)) return nullptr;
        // 0.1f prints as 0.1, not as the double nearest to it.
        char buf[32];
        // One byte is held back for the terminator that strtod needs; the shortest form of a float
        // fits easily in the other 31.
        auto r = std::to_chars(buf, buf + sizeof buf - 1, f);
        *r.ptr = '\0';
        return std::strtod(buf, nullptr);
    }
    }
    return nullptr;
}
} // namespace

std::optional<Engine::Json> DumpPrefs(const std::filesystem::path& dataDir, std::string* error) {
    using namespace Engine;
    if (!PlayerPrefs::Open(dataDir, PrefsDurability::ProcessCrash, error) ||
        !ProtectedPrefs::Open(dataDir, PrefsDurability::ProcessCrash, error)) {
        PlayerPrefs::Close();
        ProtectedPrefs::Close();
        return std::nullopt;
    }
    std::map<std::string, Json> all; // sorted
    for (auto& e : PlayerPrefs::Entries()) all[e.key] = Decode(e.value);
    for (auto& e : ProtectedPrefs::Entries()) {
        // Player entries go in first, so a shared key "a" stays theirs and the protected value
        // becomes "a (protected)".
        std::string key = all.count(e.key) ? e.key + " (protected)" : e.key;
        all[key] = Decode(e.value);
    }
    PlayerPrefs::Close();
    ProtectedPrefs::Close();
    Json out = Json::object();
    for (auto& [k, v] : all) out[k] = std::move(v);
    return out;
}

} // namespace GateRunner
