#pragma once
// One SQLite table of typed key-value rows, shared by PlayerPrefs and ProtectedPrefs.
//
// Every write is one autocommit statement on a WAL database with synchronous=NORMAL: when the call
// returns, the row is in the write-ahead log in the operating system's hands, so killing the process
// right after loses nothing; a power cut may lose the last writes but never damages the file.
// Durability::PowerLoss makes each commit wait for the disk as well (much slower).
// A database is held by one process at a time (exclusive lock): opening it from a second process
// while the first has it open fails with "database is locked".
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace Engine {

enum class PrefsDurability {
    ProcessCrash, // a write survives the process being killed (default)
    PowerLoss,    // a write survives a power cut too: every commit waits for the disk
};

// A value as a row holds it: 64-bit integer, double or text (text also carries blobs).
using PrefsCell = std::variant<int64_t, double, std::string>;

class PrefsDatabase {
public:
    // Opens (creating when needed) `file` and the table `table` with columns key, type, value and,
    // when `withMac`, mac. Returns null and fills `error` on failure.
    static std::unique_ptr<PrefsDatabase> Open(const std::filesystem::path& file, const std::string& table,
                                               bool withMac, PrefsDurability durability, std::string* error);
    ~PrefsDatabase();
    PrefsDatabase(const PrefsDatabase&) = delete;
    PrefsDatabase& operator=(const PrefsDatabase&) = delete;

    // Inserts or replaces one row; false (and `lastError()`) when SQLite refused it.
    bool Put(const std::string& key, int type, const PrefsCell& value, const std::string& mac = {});
    bool Delete(const std::string& key);
    bool DeleteAll();
    // Calls `row` for every stored row in key order.
    bool ForEach(const std::function<void(const std::string& key, int type, const PrefsCell& value,
                                          const std::string& mac)>& row);
    const std::string& lastError() const { return _lastError; }
    const std::filesystem::path& file() const { return _file; }

private:
    PrefsDatabase() = default;
    bool Fail(const char* what);
    std::filesystem::path _file;
    sqlite3* _db = nullptr;             // owned, closed in the destructor
    sqlite3_stmt* _put = nullptr;       // owned prepared statements
    sqlite3_stmt* _delete = nullptr;
    sqlite3_stmt* _deleteAll = nullptr;
    sqlite3_stmt* _select = nullptr;
    bool _withMac = false;
    std::string _lastError;
};

} // namespace Engine
