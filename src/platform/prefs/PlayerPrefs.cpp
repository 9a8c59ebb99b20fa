#include "platform/prefs/PlayerPrefs.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "platform/core/Debug.h"
#include "platform/core/Runtime.h"
#include "platform/prefs/PrefsCache.h"

namespace Engine {

const char* PrefTypeName(PrefType t) {
    switch (t) {
    case PrefType::Int: return "int";
    case PrefType::Float: return "float";
    case PrefType::String: return "string";
    case PrefType::Bool: return "bool";
    case PrefType::Long: return "long";
    }
    return "?";
}

PrefType TypeOf(const PrefValue& v) {
    static constexpr PrefType kinds[] = {PrefType::Int, PrefType::Float, PrefType::String, PrefType::Bool, PrefType::Long};
    return kinds[v.index()];
}

namespace PrefsDetail {

void Store::Reset() {
    db.reset();
    values.clear();
    warnedMemoryOnly = false;
    ++generation;
}

void Store::BindToRuntime() {
    auto* rt = Runtime::Current();
    if (!rt) return;
    int gen = generation;
    rt->OnShutdown([this, gen] {
        if (generation == gen) Reset();
    });
}

void Store::Touch() {
    if (db || warnedMemoryOnly) return;
    warnedMemoryOnly = true;
    Debug::LogWarning(std::string(name) + ": the store is not open; values are kept in memory only");
    BindToRuntime();
}

void ReportOpenFailure(const std::string& reason, std::string* out) {
    if (out) *out = reason;
    else Debug::LogError(reason);
}

std::vector<PrefEntry> Store::Entries() const {
    std::vector<PrefEntry> out;
    out.reserve(values.size());
    for (auto& [k, v] : values) out.push_back({k, v});
    std::sort(out.begin(), out.end(), [](const PrefEntry& a, const PrefEntry& b) { return a.key < b.key; });
    return out;
}

} // namespace PrefsDetail

namespace {
using PrefsDetail::Store;

Store& S() {
    static Store s("PlayerPrefs");
    return s;
}

// Writes one value through to the database, then to the in-memory copy. A refused write leaves
// the copy as it was, so reads never show a value the next start would not see.
void Put(const std::string& key, PrefValue value) {
    auto& s = S();
    s.Touch();
    if (s.db) {
        PrefsCell cell;
        if (auto* i = std::get_if<int32_t>(&value)) cell = static_cast<int64_t>(*i);
        else if (auto* f = std::get_if<float>(&value)) cell = static_cast<double>(*f);
        else cell = std::get<std::string>(value);
        if (!s.db->Put(key, static_cast<int>(TypeOf(value)), cell)) {
            Debug::LogError("PlayerPrefs: could not store key '" + key + "': " + s.db->lastError());
            return;
        }
    }
    s.values[key] = std::move(value);
}

template <class T> T Get(const std::string& key, const T& fallback) {
    auto& s = S();
    const PrefValue* v = s.Find(key);
    if (!v) return fallback;
    const T* p = std::get_if<T>(v);
    return p ? *p : fallback;
}
} // namespace

bool PlayerPrefs::Open(const std::filesystem::path& dataDir, PrefsDurability durability, std::string* errorOut) {
    auto& s = S();
    s.Reset();
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    std::string error;
    auto db = PrefsDatabase::Open(FilePath(dataDir), "prefs", false, durability, &error);
    if (!db) {
        PrefsDetail::ReportOpenFailure("PlayerPrefs: cannot open " + FilePath(dataDir).string() + ": " + error, errorOut);
        return false;
    }
    bool ok = db->ForEach([&](const std::string& key, int type, const PrefsCell& cell, const std::string&) {
        // Rows of another kind than their tag (an older or hand-edited file) are skipped.
        switch (static_cast<PrefType>(type)) {
        case PrefType::Int:
            if (auto* i = std::get_if<int64_t>(&cell); i && *i >= INT32_MIN && *i <= INT32_MAX)
                s.values[key] = static_cast<int32_t>(*i);
            break;
        case PrefType::Float:
            if (auto* d = std::get_if<double>(&cell)) s.values[key] = static_cast<float>(*d);
            else if (auto* i = std::get_if<int64_t>(&cell)) s.values[key] = static_cast<float>(*i);
            else s.values[key] = std::nanf(""); // SQLite keeps a NaN as NULL
            break;
        case PrefType::String:
            if (auto* t = std::get_if<std::string>(&cell)) s.values[key] = *t;
            break;
        default: break;
        }
    });
    if (!ok) {
        PrefsDetail::ReportOpenFailure("PlayerPrefs: cannot read " + FilePath(dataDir).string() + ": " + db->lastError(), errorOut);
        s.Reset();
        return false;
    }
    s.db = std::move(db);
    s.BindToRuntime();
    return true;
}

void PlayerPrefs::Close() { S().Reset(); }
bool PlayerPrefs::IsOpen() { return S().db != nullptr; }

void PlayerPrefs::SetInt(const std::string& key, int value) { Put(key, static_cast<int32_t>(value)); }
int PlayerPrefs::GetInt(const std::string& key, int defaultValue) { return Get<int32_t>(key, defaultValue); }
void PlayerPrefs::SetFloat(const std::string& key, float value) { Put(key, value); }
float PlayerPrefs::GetFloat(const std::string& key, float defaultValue) { return Get<float>(key, defaultValue); }
void PlayerPrefs::SetString(const std::string& key, const std::string& value) { Put(key, value); }
std::string PlayerPrefs::GetString(const std::string& key, const std::string& defaultValue) {
    return Get<std::string>(key, defaultValue);
}

bool PlayerPrefs::HasKey(const std::string& key) { return S().Find(key) != nullptr; }

void PlayerPrefs::DeleteKey(const std::string& key) {
    auto& s = S();
    s.Touch();
    if (s.db && !s.db->Delete(key)) {
        Debug::LogError("PlayerPrefs: could not delete key '" + key + "': " + s.db->lastError());
        return;
    }
    s.values.erase(key);
}

void PlayerPrefs::DeleteAll() {
    auto& s = S();
    s.Touch();
    if (s.db && !s.db->DeleteAll()) {
        Debug::LogError("PlayerPrefs: could not delete all keys: " + s.db->lastError());
        return;
    }
    s.values.clear();
}

std::vector<PrefEntry> PlayerPrefs::Entries() { return S().Entries(); }

} // namespace Engine
