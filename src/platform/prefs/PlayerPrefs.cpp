#include "platform/prefs/PlayerPrefs.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <system_error>
#include <unistd.h>

#include "platform/core/Debug.h"
#include "platform/core/Runtime.h"
#include "platform/prefs/PrefsCache.h"
#include "platform/time/Time.h"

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
    // The directory may have become usable since the last try (they are a second apart): the
    // writes made meanwhile get one last try, as the pending writes of an open store do below.
    if (!db && reopen && (deleteAllWhileClosed || !writtenWhileClosed.empty())) {
        std::function<bool()> attempt = reopen;
        attempt();
    }
    if (!db && reopen && (deleteAllWhileClosed || !writtenWhileClosed.empty()))
        Debug::LogError(std::string(name) + ": " + std::to_string(writtenWhileClosed.size() + (deleteAllWhileClosed ? 1 : 0)) +
                        " writes made while the data directory could not be used are lost");
    reopen = nullptr;
    writtenWhileClosed.clear();
    deleteAllWhileClosed = false;
    if (db && HasPending() && !Flush()) {
        std::string keys;
        for (auto& [k, row] : pending) keys += (keys.empty() ? "'" : ", '") + k + "'";
        if (pendingDeleteAll) keys = keys.empty() ? "delete all" : "delete all, " + keys;
        Debug::LogError(std::string(name) + ": " + std::to_string(pending.size() + (pendingDeleteAll ? 1 : 0)) +
                        " writes could not be stored before closing and are lost: " + keys);
    }
    if (hookRuntime && hookRuntime == Runtime::Current()) hookRuntime->RemoveHook(hookId);
    hookRuntime = nullptr;
    hookId = 0;
    db.reset();
    values.clear();
    pending.clear();
    pendingDeleteAll = false;
    failing = false;
    warnedMemoryOnly = false;
    ++generation;
}

void Store::BindToRuntime() {
    auto* rt = Runtime::Current();
    if (!rt) return;
    int gen = generation;
    if (!db && !reopen) return;
    // The retry timer: writes kept after a failure are tried again without waiting for the next
    // write, so a game that stops writing still gets its values stored once the disk recovers.
    hookRuntime = rt;
    hookId = rt->AddHook(Phase::EndFrame, [this, gen] {
        if (generation != gen || (db && !HasPending())) return;
        double now = Time::unscaledTimeAsDouble();
        if (now - lastAttempt < RetrySeconds) return;
        Flush();
    });
}

void Store::Touch() {
    if (db || warnedMemoryOnly) return;
    warnedMemoryOnly = true;
    Debug::LogWarning(std::string(name) + ": the store is not open; values are kept in memory only");
}

bool Store::Apply(const std::string& key, const std::optional<Row>& row) {
    return row ? db->Put(key, row->type, row->cell, row->mac) : db->Delete(key);
}

void Store::Refused(const std::string& what) {
    if (Runtime::Current()) lastAttempt = Time::unscaledTimeAsDouble();
    if (failing) return; // one line per failing stretch, not one per write
    failing = true;
    Debug::LogError(std::string(name) + ": could not store " + what + ": " + db->lastError() +
                    "; the value is kept in memory and the write is retried");
}

bool Store::Flush() {
    if (!db && reopen) {
        if (Runtime::Current()) lastAttempt = Time::unscaledTimeAsDouble();
        // A copy: a successful attempt ends the wait (Reopened drops `reopen`) while it runs.
        std::function<bool()> attempt = reopen;
        if (!attempt() || !db) return false;
    }
    if (!db) return !HasPending();
    if (!HasPending()) return true;
    if (Runtime::Current()) lastAttempt = Time::unscaledTimeAsDouble();
    size_t kept = pending.size() + (pendingDeleteAll ? 1 : 0);
    if (pendingDeleteAll) {
        if (!db->DeleteAll()) return false;
        pendingDeleteAll = false;
    }
    for (auto it = pending.begin(); it != pending.end();) {
        if (!Apply(it->first, it->second)) return false;
        it = pending.erase(it);
    }
    if (failing) {
        failing = false;
        Debug::Log(std::string(name) + ": " + std::to_string(kept) + " writes kept in memory are stored");
    }
    return true;
}

void Store::Write(const std::string& key, std::optional<Row> row) {
    if (!db) {
        if (reopen) writtenWhileClosed.insert(key); // stored from the values once the directory opens
        return;
    }
    // Later writes wait behind the kept ones, so a retried old value never lands after a new one.
    if (!Flush() || !Apply(key, row)) {
        std::string what = row ? "key '" + key + "'" : "the delete of key '" + key + "'";
        pending[key] = std::move(row);
        Refused(what);
    }
}

void Store::WriteDeleteAll() {
    if (!db) {
        if (reopen) {
            writtenWhileClosed.clear();
            deleteAllWhileClosed = true;
        }
        return;
    }
    pending.clear(); // every earlier write is replaced by the delete
    if (pendingDeleteAll || !db->DeleteAll()) {
        pendingDeleteAll = true;
        Refused("the delete of every key");
    }
}

void Store::WaitForDirectory(std::function<bool()> attempt) {
    Reset();
    warnedMemoryOnly = true; // the caller has said why, once
    reopen = std::move(attempt);
    BindToRuntime();
}

void Store::Reopened(std::unique_ptr<PrefsDatabase> opened, std::unordered_map<std::string, PrefValue> stored,
                     const std::function<Row(const std::string&, const PrefValue&)>& rowFor) {
    db = std::move(opened);
    reopen = nullptr;
    // What the database holds is the player's data from before this run, which played from
    // defaults: it wins, so coins and level saved earlier are never replaced by a fresh start's.
    // The run's values are stored for the keys the database does not hold.
    size_t added = 0;
    for (const auto& k : writtenWhileClosed) {
        if (stored.count(k)) continue;
        auto it = values.find(k);
        if (it == values.end()) continue; // set and deleted again: nothing to store
        pending[k] = rowFor(k, it->second);
        ++added;
    }
    std::vector<std::string> keys;
    keys.reserve(stored.size());
    for (auto& [k, v] : stored) {
        keys.push_back(k);
        values[k] = std::move(v);
    }
    std::sort(keys.begin(), keys.end());
    writtenWhileClosed.clear();
    deleteAllWhileClosed = false;
    Debug::Log(std::string(name) + ": " + db->file().string() + " is open now; " + std::to_string(stored.size()) +
               " stored values kept, " + std::to_string(added) + " values of this run added");
    Flush();
    // Whoever keeps copies of these values (the player's stats) takes the stored ones now, or its
    // next write would put the run's values back over them.
    adopted.Raise(keys);
}

bool DirectoryUsable(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return !ec && std::filesystem::is_directory(dir, ec) && ::access(dir.c_str(), W_OK | X_OK) == 0;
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

std::filesystem::path MoveAside(const std::filesystem::path& file, std::string* error) {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    std::filesystem::path target = file;
    target += std::string(".corrupt-") + stamp;
    std::error_code ec;
    for (int n = 2; std::filesystem::exists(target, ec); ++n) {
        target = file;
        target += std::string(".corrupt-") + stamp + "-" + std::to_string(n);
    }
    std::filesystem::rename(file, target, ec);
    if (ec) {
        if (error) *error = ec.message();
        return {};
    }
    // The write-ahead log belongs to the file it was written for: it moves with it.
    for (const char* suffix : {"-wal", "-shm"}) {
        std::filesystem::path side = file;
        side += suffix;
        if (!std::filesystem::exists(side, ec)) continue;
        std::filesystem::path sideTarget = target;
        sideTarget += suffix;
        std::filesystem::rename(side, sideTarget, ec);
        if (ec) std::filesystem::remove(side, ec);
    }
    return target;
}

std::unique_ptr<PrefsDatabase> OpenOrMoveAside(const char* storeName, const std::filesystem::path& file,
                                              const std::string& table, bool withMac, PrefsDurability durability,
                                              std::string* error, const std::function<bool(PrefsDatabase&)>& loaded) {
    for (int attempt = 0;; ++attempt) {
        bool unreadable = false;
        std::string why;
        auto db = PrefsDatabase::Open(file, table, withMac, durability, &why, &unreadable);
        if (db) {
            if (loaded(*db)) return db;
            why = db->lastError();
            unreadable = PrefsDatabase::IsUnreadableCode(db->lastCode());
            db.reset();
        }
        // A locked or inaccessible file is someone else's or the system's: never moved.
        if (!unreadable || attempt > 0) {
            *error = why;
            return nullptr;
        }
        std::string moveError;
        std::filesystem::path moved = MoveAside(file, &moveError);
        if (moved.empty()) {
            *error = why + "; it could not be moved aside: " + moveError;
            return nullptr;
        }
        Debug::LogError(std::string(storeName) + ": " + file.string() + " cannot be read (" + why + "); moved aside to " +
                        moved.filename().string() + ", the store starts from defaults");
    }
}

} // namespace PrefsDetail

namespace {
using PrefsDetail::Store;

// The run's store: closed, pending writes tried once more, when the Runtime ends. (Outside a run
// it is a process-wide store, closed by PlayerPrefs::Close.)
struct PlayerPrefsState {
    Store store{"PlayerPrefs"};
    PlayerPrefsState() = default;
    PlayerPrefsState(const PlayerPrefsState&) = delete;
    PlayerPrefsState& operator=(const PlayerPrefsState&) = delete;
    ~PlayerPrefsState() {
        if (Runtime::Current()) store.Reset();
    }
};
Store& S() { return RunState<PlayerPrefsState>().store; }

PrefsDetail::Row RowFor(const PrefValue& value) {
    PrefsCell cell;
    if (auto* i = std::get_if<int32_t>(&value)) cell = static_cast<int64_t>(*i);
    else if (auto* f = std::get_if<float>(&value)) cell = static_cast<double>(*f);
    else cell = std::get<std::string>(value);
    return {static_cast<int>(TypeOf(value)), std::move(cell), {}};
}

// Writes one value to the in-memory copy and through to the database. A write the database
// refuses is kept and retried (see PrefsCache.h): the value reads back at once either way.
void Put(const std::string& key, PrefValue value) {
    auto& s = S();
    s.Touch();
    PrefsDetail::Row row = RowFor(value);
    s.values[key] = std::move(value);
    s.Write(key, std::move(row));
}

// Opens the database of `dataDir` and reads its rows into `values`; null with `error` on failure.
std::unique_ptr<PrefsDatabase> OpenDatabase(const std::filesystem::path& dataDir, PrefsDurability durability,
                                            std::unordered_map<std::string, PrefValue>& values, std::string& error) {
    auto load = [&](PrefsDatabase& db) {
        values.clear();
        bool ok = db.ForEach([&](const std::string& key, int type, const PrefsCell& cell, const std::string&) {
        // Rows of another kind than their tag (an older or hand-edited file) are skipped.
        switch (static_cast<PrefType>(type)) {
        case PrefType::Int:
            if (auto* i = std::get_if<int64_t>(&cell); i && *i >= INT32_MIN && *i <= INT32_MAX)
                values[key] = static_cast<int32_t>(*i);
            break;
        case PrefType::Float:
            if (auto* d = std::get_if<double>(&cell)) values[key] = static_cast<float>(*d);
            else if (auto* i = std::get_if<int64_t>(&cell)) values[key] = static_cast<float>(*i);
            else values[key] = std::nanf(""); // SQLite keeps a NaN as NULL
            break;
        case PrefType::String:
            if (auto* t = std::get_if<std::string>(&cell)) values[key] = *t;
            break;
        default: break;
        }
        });
        if (!ok) values.clear();
        return ok;
    };
    return PrefsDetail::OpenOrMoveAside("PlayerPrefs", PlayerPrefs::FilePath(dataDir), "prefs", false, durability, &error,
                                        load);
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
    auto db = OpenDatabase(dataDir, durability, s.values, error);
    if (!db) {
        PrefsDetail::ReportOpenFailure("PlayerPrefs: cannot open " + FilePath(dataDir).string() + ": " + error, errorOut);
        s.Reset();
        return false;
    }
    s.db = std::move(db);
    s.BindToRuntime();
    return true;
}

bool PlayerPrefs::OpenWhenUsable(const std::filesystem::path& dataDir, PrefsDurability durability, std::string* error) {
    if (PrefsDetail::DirectoryUsable(dataDir)) return Open(dataDir, durability, error);
    auto& s = S();
    s.WaitForDirectory([&s, dataDir, durability] {
        if (!PrefsDetail::DirectoryUsable(dataDir)) return false;
        std::unordered_map<std::string, PrefValue> stored;
        std::string why;
        auto db = OpenDatabase(dataDir, durability, stored, why);
        if (!db) return false; // held by another process meanwhile, say: tried again later
        s.Reopened(std::move(db), std::move(stored), [](const std::string&, const PrefValue& v) { return RowFor(v); });
        return true;
    });
    return true;
}

bool PlayerPrefs::IsWaitingForDirectory() { return !S().db && S().reopen != nullptr; }
Event<const std::vector<std::string>&>& PlayerPrefs::StoredValuesAdopted() { return S().adopted; }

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
    s.values.erase(key);
    s.Write(key, std::nullopt);
}

void PlayerPrefs::DeleteAll() {
    auto& s = S();
    s.Touch();
    s.values.clear();
    s.WriteDeleteAll();
}

bool PlayerPrefs::Save() { return S().Flush(); }

std::vector<PrefEntry> PlayerPrefs::Entries() { return S().Entries(); }

} // namespace Engine
