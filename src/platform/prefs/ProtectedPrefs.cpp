/*
 * Keeps preferences in memory and mirrors them to SQLite rows, each with an HMAC made with a key
 * stored beside the database. Opening goes key first, then database, then rows, and a row whose
 * MAC does not match is left out of memory. Reads are answered from memory alone; writes update
 * memory and hand a signed row to the store, which keeps it when the database refuses. Store and
 * key live together in the run's state, and the key must outlast the store's last flush, because a
 * late opening still signs rows.
 */
#include "platform/prefs/ProtectedPrefs.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include "platform/core/Debug.h"
#include "platform/core/Runtime.h"
#include "platform/prefs/PrefsCache.h"

namespace Engine {

namespace {
using PrefsDetail::Store;

// Raw length; the key file holds twice as many hex digits, 64, and a newline.
constexpr size_t KeyBytes = 32;

// The run's store and key, as for PlayerPrefs; the key is wiped when they end.
struct Protected {
    Store store{"ProtectedPrefs"};
    std::string macKey; // raw bytes; empty while memory-only
    Protected() = default;
    Protected(const Protected&) = delete;
    Protected& operator=(const Protected&) = delete;
    ~Protected() {
        // The reset comes before the wipe: it may give a waiting directory one last try, and that
        // path loads the key and signs rows with it.
        if (Runtime::Current()) store.Reset();
        OPENSSL_cleanse(macKey.data(), macKey.size());
    }
};

Protected& P() { return RunState<Protected>(); }

// Each byte gives its high then its low four bits: 0x3f becomes "3f". The input is unsigned so
// that the shift cannot give a negative index.
std::string ToHex(const unsigned char* p, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

// May leave a partly filled result on failure, and accepts an empty text as zero bytes, so the
// caller checks the length and clears the key.
bool FromHex(const std::string& hex, std::string& out) {
    if (hex.size() % 2) return false;
    out.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        unsigned v = 0;
        auto r = std::from_chars(hex.data() + i, hex.data() + i + 2, v, 16);
        // Both characters must be used: for "4g" the parser stops after the 4 without an error,
        // and only the end pointer shows it.
        if (r.ec != std::errc() || r.ptr != hex.data() + i + 2) return false;
        out += static_cast<char>(v);
    }
    return true;
}

// Writes a temporary file, syncs it and renames it over the target, so a crash midway never leaves
// half a key under the real name.
bool WriteKeyFile(const std::filesystem::path& file, const std::string& key, std::string* error) {
    std::string hex = ToHex(reinterpret_cast<const unsigned char*>(key.data()), key.size()) + "\n";
    auto tmp = file;
    tmp += ".tmp";
    // Mode 0600 limits a newly made file to its owner, and the rename keeps that mode.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    // A short write counts as failure, and the data must reach the disk before the rename makes it
    // visible.
    bool ok = ::write(fd, hex.data(), hex.size()) == static_cast<ssize_t>(hex.size()) && ::fsync(fd) == 0;
    if (!ok) *error = std::strerror(errno);
    ::close(fd);
    if (ok && ::rename(tmp.c_str(), file.c_str()) != 0) {
        *error = std::strerror(errno);
        ok = false;
    }
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

// Reads the install's MAC key, creating it at the first start. A key file that exists but does not
// hold a key (garbage, truncated, empty) is moved aside with the database it signs: without the
// key no stored value verifies, so the store starts from defaults instead of rejecting every row.
bool LoadOrCreateKey(const std::filesystem::path& file, const std::filesystem::path& database, std::string& key,
                     std::string* error) {
    // The error_code overloads keep a file system error from throwing out of the opening.
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) {
        std::ifstream in(file);
        std::string hex;
        if (in) std::getline(in, hex);
        if (in && FromHex(hex, key) && key.size() == KeyBytes) return true;
        // A failed decode may have left some bytes here.
        key.clear();
        std::string moveError;
        std::filesystem::path moved = PrefsDetail::MoveAside(file, &moveError);
        // Stops here instead of going on to write a new key over a file that could not be kept.
        if (moved.empty()) {
            *error = "the key file cannot be read and cannot be moved aside: " + moveError;
            return false;
        }
        std::string line = "ProtectedPrefs: " + file.string() + " cannot be read (not a " + std::to_string(KeyBytes * 2) +
                           "-digit hex key); moved aside to " + moved.filename().string();
        if (std::filesystem::exists(database, ec)) {
            std::filesystem::path db = PrefsDetail::MoveAside(database, &moveError);
            if (!db.empty()) line += " with " + db.filename().string();
        }
        Debug::LogError(line + ", the store starts from defaults");
    }
    // Reached with no key file as well. If a database already exists then, its rows do not match
    // the new key and are skipped at load.
    unsigned char raw[KeyBytes];
    if (RAND_bytes(raw, sizeof raw) != 1) {
        *error = "no random source for the key";
        return false;
    }
    key.assign(reinterpret_cast<const char*>(raw), sizeof raw);
    // An ordinary memset on a dying local may be optimized away; this call is not.
    OPENSSL_cleanse(raw, sizeof raw);
    // The key is on disk before any row is signed with it, otherwise the next start could not
    // verify those rows. On failure the key stays filled, and the callers wipe it.
    return WriteKeyFile(file, key, error);
}

// Prefixes the field with its length in eight bytes, lowest first whatever the machine's byte
// order. Without it the pairs ("ab", "c") and ("a", "bc") would give the same message.
void AppendField(std::string& msg, const std::string& field) {
    uint64_t n = field.size();
    char len[8];
    for (int i = 0; i < 8; ++i) len[i] = static_cast<char>((n >> (8 * i)) & 0xff);
    msg.append(len, 8);
    msg += field;
}

// HMAC-SHA256 over length-prefixed (key, type, value text): a value cannot be moved to another key
// or re-read as another type without the MAC failing.
std::string Mac(const std::string& macKey, const std::string& key, PrefType type, const std::string& text) {
    // This prefix, the order of the fields and the text form of the type are all part of what is
    // signed; changing one makes every row already stored fail verification.
    std::string msg = "gr-prefs-1";
    AppendField(msg, key);
    AppendField(msg, std::to_string(static_cast<int>(type)));
    AppendField(msg, text);
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_sha256(), macKey.data(), static_cast<int>(macKey.size()), reinterpret_cast<const unsigned char*>(msg.data()),
         msg.size(), out, &len);
    return std::string(reinterpret_cast<const char*>(out), len);
}

// to_chars ignores the locale, so a value gives the same text on every machine. The buffer has
// ample room: a 64-bit integer needs at most 20 characters.
template <class N> std::string NumberText(N v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// This exact text is both signed and stored, and Decode must be able to read it back, so the two
// functions change together.
std::string Encode(const PrefValue& v) {
    switch (TypeOf(v)) {
    case PrefType::Int: return NumberText(std::get<int32_t>(v));
    case PrefType::Float: return NumberText(std::get<float>(v)); // shortest text that reads back exactly
    case PrefType::String: return std::get<std::string>(v);
    case PrefType::Bool: return std::get<bool>(v) ? "1" : "0";
    case PrefType::Long: return NumberText(std::get<int64_t>(v));
    }
    return {};
}

template <class N> bool ParseNumber(const std::string& t, N& out) {
    auto r = std::from_chars(t.data(), t.data() + t.size(), out);
    // The whole text has to be a number: "12x" stops before the x and is refused, as is an empty
    // text or a value out of range.
    return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

// A type with no case here, or text that does not fit its type, falls through to nullopt, which
// the loader treats as a failed row.
std::optional<PrefValue> Decode(int type, const std::string& t) {
    switch (static_cast<PrefType>(type)) {
    case PrefType::Int: { int32_t v; if (ParseNumber(t, v)) return PrefValue(v); break; }
    case PrefType::Float: { float v; if (ParseNumber(t, v)) return PrefValue(v); break; }
    case PrefType::String: return PrefValue(t);
    case PrefType::Bool: if (t == "1" || t == "0") return PrefValue(t == "1"); break;
    case PrefType::Long: { int64_t v; if (ParseNumber(t, v)) return PrefValue(v); break; }
    }
    return std::nullopt;
}

// As PlayerPrefs: the in-memory copy first, then the row (kept and retried when refused).
void Put(const std::string& key, PrefValue value) {
    auto& p = P();
    p.store.Touch();
    if (p.store.db) {
        std::string text = Encode(value);
        PrefType type = TypeOf(value);
        // Signed before the text is moved into the row below.
        std::string mac = Mac(p.macKey, key, type, text);
        p.store.Write(key, PrefsDetail::Row{static_cast<int>(type), std::move(text), std::move(mac)});
    } else {
        p.store.Write(key, std::nullopt); // waiting for its directory: noted, stored from the value later
    }
    // Done whatever became of the row, so Get sees the new value even when the database refused
    // it. It comes last because it moves the value that Encode still needed.
    p.store.values[key] = std::move(value);
}

// The stored type must match exactly, with no conversion: after SetInt("a", 5), GetFloat("a", 1.5)
// returns 1.5.
template <class T> T Get(const std::string& key, const T& fallback) {
    const PrefValue* v = P().store.Find(key);
    if (!v) return fallback;
    const T* t = std::get_if<T>(v);
    return t ? *t : fallback;
}
} // namespace

namespace {

// Reads (or creates) the key and opens the database of `dataDir`, its verified rows into `values`.
// Null with the whole reason in `error` on failure.
std::unique_ptr<PrefsDatabase> OpenDatabase(const std::filesystem::path& dataDir, PrefsDurability durability,
                                            std::unordered_map<std::string, PrefValue>& values, std::string& key,
                                            std::string& error) {
    std::error_code ec;
    // The error is not examined here; a directory that could not be made shows up as a failure to
    // write the key.
    std::filesystem::create_directories(dataDir, ec);
    std::string why;
    // The key has to be ready first, since the loader below verifies rows with it.
    if (!LoadOrCreateKey(ProtectedPrefs::KeyFilePath(dataDir), ProtectedPrefs::FilePath(dataDir), key, &why)) {
        error = "ProtectedPrefs: cannot create " + ProtectedPrefs::KeyFilePath(dataDir).string() + ": " + why;
        return nullptr;
    }
    auto load = [&](PrefsDatabase& db) {
        // Starts empty each time, so rows from an earlier pass over a damaged file cannot mix with
        // those of a fresh one.
        values.clear();
        bool ok = db.ForEach([&](const std::string& name, int type, const PrefsCell& cell, const std::string& mac) {
            const std::string* text = std::get_if<std::string>(&cell);
            std::optional<PrefValue> value;
            // The type number is checked before the cast, and a cell that is not text is refused,
            // as Put stores text only.
            if (text && type >= 1 && type <= 5) {
                std::string expected = Mac(key, name, static_cast<PrefType>(type), *text);
                // Lengths are compared first because CRYPTO_memcmp reads the same count from both
                // sides; its running time does not depend on where they differ.
                if (mac.size() == expected.size() && CRYPTO_memcmp(mac.data(), expected.data(), mac.size()) == 0)
                    value = Decode(type, *text);
            }
            if (!value) {
                // Only the memory copy lacks the value; the row stays in the table until its key
                // is written or deleted.
                Debug::LogWarning("ProtectedPrefs: the stored value of '" + name + "' failed verification and is ignored");
                return;
            }
            values[name] = std::move(*value);
        });
        // ForEach can fail after delivering some rows, and a partial set must not pass for the
        // whole.
        if (!ok) values.clear();
        return ok;
    };
    auto db = PrefsDetail::OpenOrMoveAside("ProtectedPrefs", ProtectedPrefs::FilePath(dataDir), "protected_prefs", true,
                                           durability, &why, load);
    if (!db) error = "ProtectedPrefs: cannot open " + ProtectedPrefs::FilePath(dataDir).string() + ": " + why;
    return db;
}

} // namespace

bool ProtectedPrefs::Open(const std::filesystem::path& dataDir, PrefsDurability durability, std::string* errorOut) {
    auto& p = P();
    // Lets the previous store flush while its key is still present; the key is cleared only
    // afterwards.
    p.store.Reset();
    p.macKey.clear();
    std::string error, key;
    auto db = OpenDatabase(dataDir, durability, p.store.values, key, error);
    if (!db) {
        OPENSSL_cleanse(key.data(), key.size());
        PrefsDetail::ReportOpenFailure(error, errorOut);
        // Leaves an empty, memory-only store after the failure.
        p.store.Reset();
        return false;
    }
    p.macKey = std::move(key);
    p.store.db = std::move(db);
    p.store.BindToRuntime();
    return true;
}

// True also covers the waiting case, so the caller tells the two apart with IsOpen or
// IsWaitingForDirectory.
bool ProtectedPrefs::OpenWhenUsable(const std::filesystem::path& dataDir, PrefsDurability durability, std::string* error) {
    if (PrefsDetail::DirectoryUsable(dataDir)) return Open(dataDir, durability, error);
    auto& p = P();
    p.macKey.clear();
    // The attempt runs later, so it holds its own copy of the path. The reference to the state
    // holds because the store that keeps this function is a member of it.
    p.store.WaitForDirectory([&p, dataDir, durability] {
        if (!PrefsDetail::DirectoryUsable(dataDir)) return false;
        // Loads into locals, so a failed attempt leaves the values of the run as they were.
        std::unordered_map<std::string, PrefValue> stored;
        std::string key, why;
        auto db = OpenDatabase(dataDir, durability, stored, key, why);
        if (!db) {
            OPENSSL_cleanse(key.data(), key.size());
            return false;
        }
        // Set before Reopened, which uses the function passed to it to sign the run's own values
        // with this key.
        p.macKey = std::move(key);
        p.store.Reopened(std::move(db), std::move(stored), [&p](const std::string& name, const PrefValue& v) {
            std::string text = Encode(v);
            PrefType type = TypeOf(v);
            std::string mac = Mac(p.macKey, name, type, text);
            return PrefsDetail::Row{static_cast<int>(type), std::move(text), std::move(mac)};
        });
        return true;
    });
    return true;
}

bool ProtectedPrefs::IsWaitingForDirectory() { return !P().store.db && P().store.reopen != nullptr; }
Event<const std::vector<std::string>&>& ProtectedPrefs::StoredValuesAdopted() { return P().store.adopted; }

// The reset may still sign rows, or load the key through a last attempt at the directory, so the
// wipe follows it.
void ProtectedPrefs::Close() {
    P().store.Reset();
    OPENSSL_cleanse(P().macKey.data(), P().macKey.size());
    P().macKey.clear();
}
// False while memory-only, although Set and Get still work then.
bool ProtectedPrefs::IsOpen() { return P().store.db != nullptr; }

void ProtectedPrefs::SetInt(const std::string& k, int v) { Put(k, static_cast<int32_t>(v)); }
int ProtectedPrefs::GetInt(const std::string& k, int d) { return Get<int32_t>(k, d); }
void ProtectedPrefs::SetFloat(const std::string& k, float v) { Put(k, v); }
float ProtectedPrefs::GetFloat(const std::string& k, float d) { return Get<float>(k, d); }
void ProtectedPrefs::SetString(const std::string& k, const std::string& v) { Put(k, v); }
std::string ProtectedPrefs::GetString(const std::string& k, const std::string& d) { return Get<std::string>(k, d); }
void ProtectedPrefs::SetBool(const std::string& k, bool v) { Put(k, v); }
bool ProtectedPrefs::GetBool(const std::string& k, bool d) { return Get<bool>(k, d); }
void ProtectedPrefs::SetLong(const std::string& k, int64_t v) { Put(k, v); }
int64_t ProtectedPrefs::GetLong(const std::string& k, int64_t d) { return Get<int64_t>(k, d); }

// True whatever the type, so a Get of another type can still return its fallback.
bool ProtectedPrefs::HasKey(const std::string& key) { return P().store.Find(key) != nullptr; }

void ProtectedPrefs::DeleteKey(const std::string& key) {
    auto& s = P().store;
    s.Touch();
    s.values.erase(key);
    // Sent even when memory has no such key, which also removes a row that was skipped at load.
    s.Write(key, std::nullopt);
}

void ProtectedPrefs::DeleteAll() {
    auto& s = P().store;
    s.Touch();
    s.values.clear();
    s.WriteDeleteAll();
}

// False means some writes are still waiting; they are kept for the next try.
bool ProtectedPrefs::Save() { return P().store.Flush(); }

std::vector<PrefEntry> ProtectedPrefs::Entries() { return P().store.Entries(); }

} // namespace Engine
